// The archive's writer thread with SQLite files in temporary folders: frames
// arrive once, and frames already there, from the live client or from its
// daily log, add nothing.

#include "archive/archive_writer.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>
#include <utility>

#include "archive/archive_feed.h"
#include "archive/archive_import.h"
#include "archive/archive_writer_helpers.h"
#include "support/frames.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

using namespace archive_writer_tests;

const QString kSampleLog = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day.kss");
const QString kSampleExport = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day-satnogs.csv");
// examples/README.md: both hold the same 288 beacons.
constexpr int kSampleBeacons = 288;

TEST(ArchiveWriterTest, FramesArriveOnceAndAgainAddNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    const QString queuePath = dir.filePath(QStringLiteral("state/archive-queue"));
    ArchiveWriter writer(Sqlite(path), queuePath);
    Said said(writer);
    ASSERT_EQ(writer.Start(), QString());
    const QList<ArchiveFrame> frames = LiveFrames(1, 3);
    writer.Add(frames.first());
    writer.Add(frames.sliced(1));
    ASSERT_TRUE(writer.WaitUntilSettled(10000));
    EXPECT_EQ(writer.Written(), 3);
    EXPECT_EQ(writer.Waiting(), 0);
    EXPECT_FALSE(writer.Failing());
    EXPECT_EQ(Ask(path, kTimes), QStringLiteral("2026-06-21 12:00:01.250 2026-06-21 12:00:02.250 "
                                                "2026-06-21 12:00:03.250"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT group_concat(station || ' ' || source, ',') "
                                       "FROM receptions")),
              QStringLiteral("OK1KPI live,OK1KPI live,OK1KPI live"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT hex(frame) FROM frames WHERE rx_time = "
                                       "'2026-06-21 12:00:02.250'")),
              testing::HexText(testing::KnownBeacon(2)));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacons")), QStringLiteral("3"));

    writer.Add(frames);
    writer.Add(frames.last());
    ASSERT_TRUE(writer.WaitUntilSettled(10000));
    EXPECT_EQ(writer.Waiting(), 0);
    EXPECT_EQ(Ask(path, kCountFrames), QStringLiteral("3"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacons")), QStringLiteral("3"));
    EXPECT_EQ(Read(queuePath), QByteArray());
    EXPECT_EQ(said.Problems(), QStringList());
    EXPECT_EQ(said.Recovered(), QStringList());
}

// The daily log's entries as the live client received them: the reception
// time text before each frame, and the frame.
QList<std::pair<QString, QByteArray>> LogEntries(const QString& path) {
    QList<std::pair<QString, QByteArray>> entries;
    QString time;
    for (const QByteArray& item : Read(path).split('\xc0')) {
        if (item.startsWith('\x09')) {
            time = QString::fromLatin1(item.sliced(1));
        } else if (item.startsWith('\x00') && item.size() > 1) {
            const QByteArray frame = item.sliced(1)
                                         .replace(QByteArray("\xdb\xdc"), QByteArray("\xc0"))
                                         .replace(QByteArray("\xdb\xdd"), QByteArray("\xdb"));
            entries.append({time, frame});
        }
    }
    return entries;
}

// The live client's frames, and then the daily log it wrote of them (or the
// SatNOGS export of the same passes) put into the archive: nothing new.
TEST(ArchiveWriterTest, LiveFramesPlusTheirLogAddNothing) {
    const QList<std::pair<QString, QByteArray>> entries = LogEntries(kSampleLog);
    ASSERT_EQ(entries.size(), kSampleBeacons);
    ASSERT_EQ(entries.first().first, QStringLiteral("2026-06-21 00:02:17.350 UTC"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    {
        ArchiveWriter writer(Sqlite(path), dir.filePath(QStringLiteral("archive-queue")));
        ASSERT_EQ(writer.Start(), QString());
        ArchiveFeed feed([&](const QList<ArchiveFrame>& batch) { writer.Add(batch); },
                         QStringLiteral("OK1KPI"));
        for (const auto& [time, frame] : entries) {
            feed.AddLive(frame, time);
        }
        EXPECT_EQ(feed.Timeless(), 0);
        ASSERT_TRUE(writer.WaitUntilSettled(20000));
        EXPECT_EQ(writer.Waiting(), 0);
    }
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM receptions WHERE source = 'live' AND "
                                       "station = 'OK1KPI'")),
              QStringLiteral("288"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT min(rx_time) FROM frames")),
              QStringLiteral("2026-06-21 00:02:17.350"));

    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(path), QString());
    for (const QString& file : {kSampleLog, kSampleExport}) {
        SCOPED_TRACE(file.toStdString());
        const ArchiveImportResult result = ArchiveFiles(archive, {file});
        EXPECT_EQ(result.read, kSampleBeacons);
        EXPECT_EQ(result.added, 0);
        EXPECT_EQ(result.error, QString());
    }
    archive.Close();
    EXPECT_EQ(Ask(path, kCountFrames), QStringLiteral("288"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacons")), QStringLiteral("288"));
}

}  // namespace
}  // namespace orventa
