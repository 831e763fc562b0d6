// Writes a daily-log style KISS file of N beacons, or a SatNOGS export of
// them (a heading line, then one line per beacon, CR LF):
//   orventa_make_log PATH [N] [--simulated | --random] [--satnogs]
// Patterned beacons by default (every byte varies), plausible ones
// (--simulated: values drift slowly, half of them repeat), or random ones
// (--random: every telemetry byte drawn anew, so every value changes from
// frame to frame and most numbers need many digits: the CSV writer's worst
// case). The same arguments always give the same file.

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/frames.h"

namespace {

using Frame = std::vector<std::uint8_t>;

// A beacon's address and type with random telemetry bytes (positions 38 to
// 237, as the decoder reads them).
Frame RandomBeacon(std::mt19937& random) {
    Frame frame = orventa::testing::BeaconFrame();
    for (std::size_t i = 37; i < 237; ++i) {
        frame[i] = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return frame;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: orventa_make_log PATH [FRAMES] [--simulated | --random] [--satnogs]\n");
        return 2;
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 10000;
    bool simulated = false;
    bool random = false;
    bool satnogs = false;
    for (int i = 3; i < argc; ++i) {
        simulated = simulated || std::string(argv[i]) == "--simulated";
        random = random || std::string(argv[i]) == "--random";
        satnogs = satnogs || std::string(argv[i]) == "--satnogs";
    }
    std::mt19937 generator(20210203);
    const std::function<Frame(int)> beacon = [&](int i) {
        return random      ? RandomBeacon(generator)
               : simulated ? orventa::testing::SimulatedBeacon(i)
                           : orventa::testing::PatternBeacon(i);
    };
    QByteArray content;
    const QDateTime start(QDate(2021, 2, 3), QTime(9, 0), QTimeZone::utc());
    if (satnogs) {
        content = "timestamp|frame\r\n";
        for (int i = 0; i < frames; ++i) {
            const QByteArray time =
                start.addSecs(30 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
            content += orventa::testing::SatnogsLine(time, beacon(i));
            content += "\r\n";
        }
    } else if (simulated || random) {
        // As the program's own daily log: a timestamp record before each frame.
        for (int i = 0; i < frames; ++i) {
            const QByteArray time =
                start.addSecs(30 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
            content += orventa::testing::KissLogEntry(time + " UTC", beacon(i));
        }
    } else {
        content = orventa::testing::DailyLog(frames);
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::fprintf(stderr, "orventa_make_log: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
