// The last frames of a daily log, read from its end, as the live path hands
// them over again at a start; and the newest log of the folders.

#include "sources/log_tail.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/frames.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

void Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

QString Time(int i) {
    return QStringLiteral("2026-06-21 10:%1:%2.250")
        .arg(i / 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'));
}

// A log of count beacons, longer than what is read of its end when count is
// large: the reading starts within an entry.
QByteArray Log(int count) {
    QByteArray log;
    for (int i = 0; i < count; ++i) {
        log += testing::KissLogEntry(Time(i).toLatin1() + " UTC", testing::KnownBeacon(i));
    }
    return log;
}

TEST(LogTailTest, LastFramesComeWithTheirTimesOldestFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2026-06-21_orventa.kss"));
    for (const int count : {3, 600}) {  // 600 entries are some 160 KB
        SCOPED_TRACE(count);
        Write(path, Log(count));
        const QList<LoggedFrame> last = LastLoggedFrames(path, 2);
        ASSERT_EQ(last.size(), 2);
        for (int k = 0; k < 2; ++k) {
            const int i = count - 2 + k;
            EXPECT_EQ(last[k].rxTime, Time(i));
            // Unescaped: the known beacon's bytes as they were received.
            EXPECT_EQ(last[k].bytes, testing::ToBytes(testing::KnownBeacon(i)));
        }
    }
    EXPECT_EQ(LastLoggedFrames(dir.filePath(QStringLiteral("missing.kss")), 2).size(), 0);
}

// Only data frames with a timestamp record before them: not a frame whose
// record was cut off by the reading, not a TNC's command, not a frame too
// short to be anything.
TEST(LogTailTest, FramesWithoutTheirTimestampRecordAreLeftOut) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2026-06-21_orventa.kss"));
    const QByteArray fend(1, '\xC0');
    Write(path, testing::KissDataFrame(testing::KnownBeacon(1)) +                   // no time
                    testing::KissTextTimestamp("2026-06-21 10:00:02.250 UTC") +
                    fend + '\x01' + QByteArray(30, 'x') + fend +                     // a command
                    testing::KissTextTimestamp("2026-06-21 10:00:03.250 UTC") +
                    fend + '\x00' + QByteArray(5, 'y') + fend +                      // too short
                    testing::KissLogEntry("2026-06-21 10:00:04.250 UTC", testing::KnownBeacon(4)));
    const QList<LoggedFrame> frames = LastLoggedFrames(path, 10);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].rxTime, QStringLiteral("2026-06-21 10:00:04.250"));
}

TEST(LogTailTest, NewestDailyLogIsTheLatestDayOfAnyFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("b")));
    Write(dir.filePath(QStringLiteral("a/2026-06-20_orventa.kss")), "x");
    Write(dir.filePath(QStringLiteral("b/2026-06-21_orventa.kss")), "x");
    Write(dir.filePath(QStringLiteral("a/2026-06-22_orventa.kss.bak")), "x");
    Write(dir.filePath(QStringLiteral("a/2026-6-30_orventa.kss")), "x");
    EXPECT_EQ(NewestDailyLog({dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))}),
              dir.filePath(QStringLiteral("b/2026-06-21_orventa.kss")));
    EXPECT_EQ(NewestDailyLog({dir.filePath(QStringLiteral("a")), QString()}),
              dir.filePath(QStringLiteral("a/2026-06-20_orventa.kss")));
    EXPECT_EQ(NewestDailyLog({dir.filePath(QStringLiteral("none"))}), QString());
}

}  // namespace
}  // namespace orventa
