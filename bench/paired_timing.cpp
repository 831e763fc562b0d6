// Times whole processes in turn, A B C A B C ..., so that a drift in the
// machine's speed touches every command alike, and prints for each command
// the median (with minimum and maximum) of its wall time, its CPU time, the
// median and the largest of its peak memory, and the median of its
// wall-time ratio to the first command, taken run by run.
//
//   orventa_paired_timing RUNS 'NAME=COMMAND ARG...' 'NAME=COMMAND ARG...' ...
//
// A command's standard output goes to /dev/null; words are split at spaces.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string name;
    std::vector<std::string> words;
    std::vector<double> wallMs, cpuMs, peakMb, ratio;
};

struct Run {
    double wallMs, cpuMs, peakMb;
    int status;
};

Run RunOnce(const Command& command) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& w : command.words) {
            argv.push_back(const_cast<char*>(w.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {(end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6,
            ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_maxrss / 1024.0, status};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: orventa_paired_timing RUNS 'NAME=COMMAND ARG...' ...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<Command> commands;
    for (int i = 2; i < argc; ++i) {
        const std::string spec = argv[i];
        const std::size_t eq = spec.find('=');
        Command c;
        c.name = spec.substr(0, eq);
        std::istringstream words(spec.substr(eq + 1));
        for (std::string w; words >> w;) {
            c.words.push_back(w);
        }
        commands.push_back(c);
    }
    for (int r = -1; r < runs; ++r) {  // run -1 warms the caches up
        double first = 0;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const Run run = RunOnce(commands[i]);
            if (run.status != 0) {
                std::fprintf(stderr, "%s: exit status %d\n", commands[i].name.c_str(), run.status);
                return 1;
            }
            if (r < 0) {
                continue;
            }
            if (i == 0) {
                first = run.wallMs;
            }
            commands[i].wallMs.push_back(run.wallMs);
            commands[i].cpuMs.push_back(run.cpuMs);
            commands[i].peakMb.push_back(run.peakMb);
            commands[i].ratio.push_back(run.wallMs / first);
        }
    }
    const std::string title = "command (" + std::to_string(runs) + " runs each)";
    std::printf("%-34s %26s %10s %16s %12s\n", title.c_str(), "wall ms median (min-max)", "cpu ms",
                "peak MB (max)", "wall / first");
    for (const Command& c : commands) {
        const auto [lo, hi] = std::minmax_element(c.wallMs.begin(), c.wallMs.end());
        char wall[64];
        std::snprintf(wall, sizeof wall, "%.1f (%.1f-%.1f)", Median(c.wallMs), *lo, *hi);
        char peak[64];
        std::snprintf(peak, sizeof peak, "%.1f (%.1f)", Median(c.peakMb),
                      *std::max_element(c.peakMb.begin(), c.peakMb.end()));
        std::printf("%-34s %26s %10.1f %16s %12.2f\n", c.name.c_str(), wall, Median(c.cpuMs), peak,
                    Median(c.ratio));
    }
    return 0;
}
