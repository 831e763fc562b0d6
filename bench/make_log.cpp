// Writes a daily-log style KISS file of N beacons:
//   orventa_make_log PATH [N] [--simulated]
// Patterned beacons by default (every byte varies), or plausible ones.

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/frames.h"

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orventa_make_log PATH [FRAMES] [--simulated]\n");
        return 2;
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 10000;
    const bool simulated = argc > 3 && std::string(argv[3]) == "--simulated";
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(simulated ? orventa::testing::SimulatedLog(frames)
                             : orventa::testing::DailyLog(frames)) < 0) {
        std::fprintf(stderr, "orventa_make_log: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
