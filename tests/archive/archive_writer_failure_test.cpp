// The archive's writer thread with SQLite files in temporary folders, when
// the database cannot take the frames: an archive that cannot be written, a
// file system that takes no more, and a queue that cannot note what was
// archived. The frames wait in the queue, and arrive when the database can
// take them again.

#include "archive/archive_writer.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <ostream>
#include <thread>

#include "archive/archive_writer_helpers.h"
#include "support/file_size_limit.h"

namespace orventa {
namespace {

using namespace archive_writer_tests;

// What a writer in a child process saw, handed back as "key=value" lines.
class Report {
  public:
    void Put(const QString& key, const QString& value) { values_[key] = value; }
    void Put(const QString& key, qint64 value) { Put(key, QString::number(value)); }
    QString Text() const {
        QString text;
        for (auto it = values_.begin(); it != values_.end(); ++it) {
            QString value = it.value();
            text += it.key() + u'=' + value.replace(u'\n', QStringLiteral("\\n")) + u'\n';
        }
        return text;
    }
    static QMap<QString, QString> Parse(const QString& text) {
        QMap<QString, QString> values;
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
            values[line.section(u'=', 0, 0)] = line.section(u'=', 1);
        }
        return values;
    }

  private:
    QMap<QString, QString> values_;
};

void MakeNobodys(const QString& path) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0)
            << path.toStdString();
    }
}

// An archive file that cannot be written: said once, the frames wait in the
// queue, and arrive once it can be written again, each once. The writer runs
// as nobody (when the tests run as root), whom the permissions bind; the
// archive and its folder are nobody's, so that nobody can make it writable.
TEST(ArchiveWriterTest, ReadOnlyArchiveKeepsFramesInTheQueueUntilWritable) {
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString folder = dir.filePath(QStringLiteral("station"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/archive.sqlite");
    const QString queuePath = folder + QStringLiteral("/archive-queue");
    {
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(path), QString());
    }
    MakeNobodys(folder);
    MakeNobodys(path);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);

    const testing::LimitedRun run = testing::RunUnderFileSizeLimit(
        RLIM_INFINITY,
        [&] {
            Report report;
            report.Put(QStringLiteral("writable"), QFileInfo(path).isWritable() ? 1 : 0);
            ArchiveWriter writer(Sqlite(path), queuePath);
            writer.SetRetryDelays(20, 100);
            Said said(writer);
            report.Put(QStringLiteral("start"), writer.Start());
            writer.Add(LiveFrames(1, 3));
            report.Put(QStringLiteral("settled"), writer.WaitUntilSettled(10000) ? 1 : 0);
            // Several tries (after 20, 40, 80, 100 ms …) fail meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            report.Put(QStringLiteral("failing"), writer.Failing() ? 1 : 0);
            report.Put(QStringLiteral("waiting"), writer.Waiting());
            report.Put(QStringLiteral("queued"), QueuedLines(queuePath));
            report.Put(QStringLiteral("rows before"), Ask(path, kCountFrames));
            report.Put(QStringLiteral("problems before"), said.Problems().join(u'\n'));

            ::chmod(QFile::encodeName(path).constData(), 0644);
            WaitFor([&] { return writer.Waiting() == 0; }, 10000);
            // One frame again, one new.
            writer.Add(QList<ArchiveFrame>{LiveFrame(2), LiveFrame(4)});
            report.Put(QStringLiteral("settled after"), writer.WaitUntilSettled(10000) ? 1 : 0);
            // Ended, the writer has said all it says and left the queue as it stays.
            writer.Finish();
            report.Put(QStringLiteral("waiting after"), writer.Waiting());
            report.Put(QStringLiteral("failing after"), writer.Failing() ? 1 : 0);
            report.Put(QStringLiteral("problems"), said.Problems().size());
            report.Put(QStringLiteral("recovered"), said.Recovered().size());
            report.Put(QStringLiteral("queue after"), QString::fromLatin1(Read(queuePath)));
            return report.Text();
        },
        true);
    ASSERT_TRUE(run.ran) << run.text.toStdString();
    SCOPED_TRACE("the writer's report:\n" + run.text.toStdString());
    const QMap<QString, QString> seen = Report::Parse(run.text);
    ASSERT_EQ(seen.value(QStringLiteral("writable")), QStringLiteral("0"))
        << "the permissions do not bind the writer's process";
    EXPECT_EQ(seen.value(QStringLiteral("start")), QString());
    EXPECT_EQ(seen.value(QStringLiteral("settled")), QStringLiteral("1"));
    EXPECT_EQ(seen.value(QStringLiteral("failing")), QStringLiteral("1"));
    EXPECT_EQ(seen.value(QStringLiteral("waiting")), QStringLiteral("3"));
    EXPECT_EQ(seen.value(QStringLiteral("queued")), QStringLiteral("3"));
    EXPECT_EQ(seen.value(QStringLiteral("rows before")), QStringLiteral("0"));
    const QString problem = seen.value(QStringLiteral("problems before"));
    EXPECT_FALSE(problem.contains(QStringLiteral("\\n")))
        << "said more than once: " << problem.toStdString();
    EXPECT_TRUE(problem.contains(path)) << problem.toStdString();

    EXPECT_EQ(seen.value(QStringLiteral("settled after")), QStringLiteral("1"));
    EXPECT_EQ(seen.value(QStringLiteral("waiting after")), QStringLiteral("0"));
    EXPECT_EQ(seen.value(QStringLiteral("failing after")), QStringLiteral("0"));
    EXPECT_EQ(seen.value(QStringLiteral("problems")), QStringLiteral("1"));
    EXPECT_EQ(seen.value(QStringLiteral("recovered")), QStringLiteral("1"));
    EXPECT_EQ(seen.value(QStringLiteral("queue after")), QString());
    EXPECT_EQ(Ask(path, kTimes), QStringLiteral("2026-06-21 12:00:01.250 2026-06-21 12:00:02.250 "
                                                "2026-06-21 12:00:03.250 2026-06-21 12:00:04.250"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacons")), QStringLiteral("4"));
}

struct FullDiskCase {
    const char* name;
    rlim_t limit;  // the size files may grow to while the disk is "full"
    bool queueTakesThem;
    bool live;  // received frames (AddLive), else an import's (Add)
};

// A file system that takes no more: the database cannot grow, and the frames
// wait in the queue (or, when even the queue cannot grow, in memory) until
// there is room again, and then arrive, each once; received frames and an
// import's alike. The whole writer runs in a child process whose soft limit
// on file sizes is lowered and raised again.
TEST(ArchiveWriterTest, FullFileSystemKeepsFramesUntilThereIsRoom) {
    const FullDiskCase cases[] = {
        // The new archive is larger than 4 KiB (the schema alone): it cannot
        // grow, the queue's few lines fit.
        {"queue takes them", 4096, true, false},
        {"queue full too", 1, false, false},
        {"received, queue takes them", 4096, true, true},
        {"received, queue full too", 1, false, true},
    };
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
        const QString queuePath = dir.filePath(QStringLiteral("archive-queue"));
        {
            TelemetryArchive archive;
            ASSERT_EQ(archive.Open(path), QString());
        }
        ASSERT_GT(QFileInfo(path).size(), 4096);
        const testing::LimitedRun run = testing::RunUnderFileSizeLimit(RLIM_INFINITY, [&] {
            Report report;
            ArchiveWriter writer(Sqlite(path), queuePath);
            writer.SetRetryDelays(20, 100);
            Said said(writer);
            report.Put(QStringLiteral("start"), writer.Start());
            rlimit bounds{};
            ::getrlimit(RLIMIT_FSIZE, &bounds);
            const rlimit full{c.limit, bounds.rlim_max};
            report.Put(QStringLiteral("limited"), ::setrlimit(RLIMIT_FSIZE, &full) == 0 ? 1 : 0);
            const auto add = [&](const QList<ArchiveFrame>& frames) {
                if (c.live) {
                    report.Put(QStringLiteral("kept"), writer.AddLive(frames) ? 1 : 0);
                } else {
                    writer.Add(frames);
                }
            };
            add(LiveFrames(1, 2));
            report.Put(QStringLiteral("settled"), writer.WaitUntilSettled(1000) ? 1 : 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            add(LiveFrames(3, 2));
            report.Put(QStringLiteral("settled again"), writer.WaitUntilSettled(1000) ? 1 : 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Received frames settle at once, in the queue: the writer tries
            // them after its start.
            WaitFor([&] { return writer.Failing(); }, 5000);
            report.Put(QStringLiteral("failing"), writer.Failing() ? 1 : 0);
            report.Put(QStringLiteral("waiting"), writer.Waiting());
            report.Put(QStringLiteral("queued"), QueuedLines(queuePath));
            report.Put(QStringLiteral("rows before"), Ask(path, kCountFrames));
            report.Put(QStringLiteral("problems before"), said.Problems().join(u'\n'));

            ::setrlimit(RLIMIT_FSIZE, &bounds);
            WaitFor([&] { return writer.Waiting() == 0; }, 10000);
            writer.Add(LiveFrame(1));  // once more
            report.Put(QStringLiteral("settled after"), writer.WaitUntilSettled(10000) ? 1 : 0);
            // Ended, the writer has said all it says and left the queue as it stays.
            writer.Finish();
            report.Put(QStringLiteral("waiting after"), writer.Waiting());
            report.Put(QStringLiteral("problems"), said.Problems().size());
            report.Put(QStringLiteral("recovered"), said.Recovered().size());
            report.Put(QStringLiteral("queue after"), QString::fromLatin1(Read(queuePath)));
            return report.Text();
        });
        ASSERT_TRUE(run.ran) << run.text.toStdString();
        SCOPED_TRACE("the writer's report:\n" + run.text.toStdString());
        const QMap<QString, QString> seen = Report::Parse(run.text);
        ASSERT_EQ(seen.value(QStringLiteral("limited")), QStringLiteral("1"));
        EXPECT_EQ(seen.value(QStringLiteral("start")), QString());
        const QString settled = c.queueTakesThem ? QStringLiteral("1") : QStringLiteral("0");
        EXPECT_EQ(seen.value(QStringLiteral("settled")), settled);
        EXPECT_EQ(seen.value(QStringLiteral("settled again")), settled);
        EXPECT_EQ(seen.value(QStringLiteral("failing")), QStringLiteral("1"));
        EXPECT_EQ(seen.value(QStringLiteral("waiting")), QStringLiteral("4"));
        EXPECT_EQ(seen.value(QStringLiteral("queued")),
                  c.queueTakesThem ? QStringLiteral("4") : QStringLiteral("0"));
        EXPECT_EQ(seen.value(QStringLiteral("rows before")), QStringLiteral("0"));
        if (c.live) {
            EXPECT_EQ(seen.value(QStringLiteral("kept")),
                      c.queueTakesThem ? QStringLiteral("1") : QStringLiteral("0"));
        }
        // Each fault said once: the database's, and the queue's when received
        // frames could not be kept in it.
        const bool queueSaid = c.live && !c.queueTakesThem;
        const QStringList problems =
            seen.value(QStringLiteral("problems before")).split(QStringLiteral("\\n"));
        ASSERT_EQ(problems.size(), queueSaid ? 2 : 1) << problems.join(u'|').toStdString();
        EXPECT_TRUE(problems.last().contains(path)) << problems.last().toStdString();
        if (queueSaid) {
            EXPECT_TRUE(problems.first().contains(QStringLiteral("wait in memory")))
                << problems.first().toStdString();
            EXPECT_TRUE(problems.first().contains(testing::FileTooLargeText()))
                << problems.first().toStdString();
        }

        EXPECT_EQ(seen.value(QStringLiteral("settled after")), QStringLiteral("1"));
        EXPECT_EQ(seen.value(QStringLiteral("waiting after")), QStringLiteral("0"));
        EXPECT_EQ(seen.value(QStringLiteral("problems")), QString::number(queueSaid ? 2 : 1));
        EXPECT_EQ(seen.value(QStringLiteral("recovered")), QStringLiteral("1"));
        EXPECT_EQ(seen.value(QStringLiteral("queue after")), QString());
        EXPECT_EQ(Ask(path, kTimes),
                  QStringLiteral("2026-06-21 12:00:01.250 2026-06-21 12:00:02.250 "
                                 "2026-06-21 12:00:03.250 2026-06-21 12:00:04.250"));
    }
}

// A queue that cannot note what was archived (the file system takes no more
// lines) must not keep the writer busy for ever: the frames are archived
// already, and archiving them again adds nothing. The queue holds more than
// one batch (10000 frames), so that the writer notes the first batch with a
// line of its own. The writer runs in a child process that an alarm ends
// should it never finish.
TEST(ArchiveWriterTest, QueueThatCannotNoteArchivedFramesDoesNotKeepTheWriterBusy) {
    constexpr int kFrames = 10001;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    const QString queuePath = dir.filePath(QStringLiteral("archive-queue"));
    QList<ArchiveFrame> frames;
    for (int i = 0; i < kFrames; ++i) {
        frames.append({QByteArray("frame ") + QByteArray::number(i),
                       QStringLiteral("2026-06-21 %1:%2:%3.000")
                           .arg(i / 3600, 2, 10, QLatin1Char('0'))
                           .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(i % 60, 2, 10, QLatin1Char('0')),
                       false, QStringLiteral("live"), QString()});
    }
    {
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(path), QString());
        ASSERT_EQ(archive.AddFrames(frames), kFrames);
        ArchiveQueue queue(queuePath);
        ASSERT_EQ(queue.Open(), QString());
        ASSERT_EQ(queue.Append(frames), QString());
    }
    const rlim_t full = static_cast<rlim_t>(QFileInfo(queuePath).size());
    const testing::LimitedRun run = testing::RunUnderFileSizeLimit(full, [&] {
        ::alarm(15);
        Report report;
        ArchiveWriter writer(Sqlite(path), queuePath);
        writer.SetRetryDelays(20, 100);
        report.Put(QStringLiteral("start"), writer.Start());
        std::this_thread::sleep_for(std::chrono::seconds(2));
        writer.Finish();
        report.Put(QStringLiteral("written"), writer.Written());
        report.Put(QStringLiteral("waiting"), writer.Waiting());
        return report.Text();
    });
    ASSERT_TRUE(run.ran) << "the writer did not finish within 15 s";
    SCOPED_TRACE("the writer's report:\n" + run.text.toStdString());
    const QMap<QString, QString> seen = Report::Parse(run.text);
    EXPECT_EQ(seen.value(QStringLiteral("start")), QString());
    EXPECT_LE(seen.value(QStringLiteral("written")).toLongLong(), kFrames);
    EXPECT_GE(seen.value(QStringLiteral("waiting")).toLongLong(), 0);
    EXPECT_EQ(Ask(path, kCountFrames), QString::number(kFrames));
}

}  // namespace
}  // namespace orventa
