// Writes a daily-log style KISS file of N beacons, or a SatNOGS export of
// them (a heading line, then one line per beacon, CR LF):
//   orventa_make_log PATH [N] [--simulated] [--satnogs]
// Patterned beacons by default (every byte varies), or plausible ones.

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/frames.h"

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orventa_make_log PATH [FRAMES] [--simulated] [--satnogs]\n");
        return 2;
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 10000;
    bool simulated = false;
    bool satnogs = false;
    for (int i = 3; i < argc; ++i) {
        simulated = simulated || std::string(argv[i]) == "--simulated";
        satnogs = satnogs || std::string(argv[i]) == "--satnogs";
    }
    QByteArray content;
    if (satnogs) {
        content = "timestamp|frame\r\n";
        for (int i = 0; i < frames; ++i) {
            const QByteArray time = QDateTime(QDate(2021, 2, 3), QTime(9, 0), QTimeZone::utc())
                                        .addSecs(30 * i)
                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                        .toLatin1();
            content +=
                orventa::testing::SatnogsLine(time, simulated ? orventa::testing::SimulatedBeacon(i)
                                                              : orventa::testing::PatternBeacon(i));
            content += "\r\n";
        }
    } else {
        content =
            simulated ? orventa::testing::SimulatedLog(frames) : orventa::testing::DailyLog(frames);
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::fprintf(stderr, "orventa_make_log: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
