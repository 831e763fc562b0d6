// The archive's writer thread with SQLite files in temporary folders: frames
// arrive once, wait in the queue while the database cannot take them, and
// arrive when it can again, also after a restart.

#include "archive/archive_writer.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "archive/archive_feed.h"
#include "archive/archive_import.h"
#include "support/file_size_limit.h"
#include "support/frames.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

const QString kSampleLog = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day.kss");
const QString kSampleExport = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day-satnogs.csv");
// examples/README.md: both hold the same 288 beacons.
constexpr int kSampleBeacons = 288;

ArchiveTarget Sqlite(const QString& path) {
    ArchiveTarget target;
    target.path = path;
    return target;
}

// Beacon i of a pass, received live at 12:00:ii.250.
ArchiveFrame LiveFrame(int i) {
    return {testing::ToBytes(testing::KnownBeacon(static_cast<std::uint32_t>(i))),
            QStringLiteral("2026-06-21 12:00:%1.250").arg(i, 2, 10, QLatin1Char('0')), false,
            QStringLiteral("live"), QStringLiteral("OK1KPI")};
}

QList<ArchiveFrame> LiveFrames(int first, int count) {
    QList<ArchiveFrame> frames;
    for (int i = first; i < first + count; ++i) {
        frames.append(LiveFrame(i));
    }
    return frames;
}

// The first value of a query on a connection of the test's own, opened and
// closed around it, so that the archive is looked at without going through it.
QString Ask(const QString& path, const QString& statement) {
    static std::atomic<int> next{0};
    const QString name = QStringLiteral("writer-test-peek-%1").arg(next++);
    QString value = QStringLiteral("(failed)");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement) && query.next()) {
                value = query.value(0).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

const QString kCountFrames = QStringLiteral("SELECT count(*) FROM receptions");
const QString kTimes = QStringLiteral(
    "SELECT group_concat(rx_time, ' ') FROM (SELECT rx_time FROM receptions "
    "ORDER BY rx_time)");

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The frame lines a queue file holds.
int QueuedLines(const QString& path) {
    int lines = 0;
    for (const QByteArray& line : Read(path).split('\n')) {
        lines += line.startsWith("F ") ? 1 : 0;
    }
    return lines;
}

bool WaitFor(const std::function<bool()>& done, int msecs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(msecs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// What the writer says, from its own thread; kept as long as the writer
// may say something.
class Said {
  public:
    explicit Said(ArchiveWriter& writer) : heard_(std::make_shared<Heard>()) {
        QObject::connect(&writer, &ArchiveWriter::problem, [heard = heard_](const QString& text) {
            const std::lock_guard lock(heard->mutex);
            heard->problems << text;
        });
        QObject::connect(&writer, &ArchiveWriter::recovered, [heard = heard_](const QString& text) {
            const std::lock_guard lock(heard->mutex);
            heard->recovered << text;
        });
    }
    QStringList Problems() const {
        const std::lock_guard lock(heard_->mutex);
        return heard_->problems;
    }
    QStringList Recovered() const {
        const std::lock_guard lock(heard_->mutex);
        return heard_->recovered;
    }

  private:
    struct Heard {
        std::mutex mutex;
        QStringList problems;
        QStringList recovered;
    };
    std::shared_ptr<Heard> heard_;
};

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

// Frames a writer left in the queue when it ended while the database could
// not be reached are written by the next writer once it can.
TEST(ArchiveWriterTest, NextWriterWritesWhatTheLastOneQueued) {
    QTemporaryDir dir;
    // The archive's folder cannot be made while a file has its name.
    const QString blocker = dir.filePath(QStringLiteral("archives"));
    const QString path = blocker + QStringLiteral("/archive.sqlite");
    const QString queuePath = dir.filePath(QStringLiteral("archive-queue"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        ArchiveWriter writer(Sqlite(path), queuePath);
        writer.SetRetryDelays(20, 100);
        Said said(writer);
        ASSERT_EQ(writer.Start(), QString());
        writer.Add(LiveFrames(1, 3));
        ASSERT_TRUE(writer.WaitUntilSettled(10000));
        EXPECT_EQ(writer.Waiting(), 3);
        EXPECT_EQ(said.Problems().size(), 1);
        writer.Finish();
        EXPECT_EQ(said.Recovered(), QStringList());
    }
    EXPECT_EQ(QueuedLines(queuePath), 3);

    ASSERT_TRUE(QFile::remove(blocker));
    ArchiveWriter writer(Sqlite(path), queuePath);
    writer.SetRetryDelays(20, 100);
    Said said(writer);
    ASSERT_EQ(writer.Start(), QString());
    EXPECT_TRUE(WaitFor([&] { return writer.Waiting() == 0; }, 10000));
    EXPECT_EQ(writer.Written(), 3);
    writer.Add(QList<ArchiveFrame>{LiveFrame(1), LiveFrame(4)});
    ASSERT_TRUE(writer.WaitUntilSettled(10000));
    writer.Finish();
    EXPECT_EQ(Ask(path, kTimes), QStringLiteral("2026-06-21 12:00:01.250 2026-06-21 12:00:02.250 "
                                                "2026-06-21 12:00:03.250 2026-06-21 12:00:04.250"));
    EXPECT_EQ(Read(queuePath), QByteArray());
    EXPECT_EQ(said.Problems(), QStringList());
    EXPECT_EQ(said.Recovered(), QStringList());
}

// Received frames are in the queue when AddLive returns, long before the
// thread writes them: a crash right after loses none of them.
TEST(ArchiveWriterTest, LiveFramesAreInTheQueueBeforeAddLiveReturns) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    const QString queuePath = dir.filePath(QStringLiteral("archive-queue"));
    ArchiveWriter writer(Sqlite(path), queuePath);
    writer.SetStartDelays(60 * 1000, 0);  // the thread writes nothing meanwhile
    ASSERT_EQ(writer.Start(), QString());
    ASSERT_TRUE(writer.AddLive(LiveFrames(1, 2)));
    ASSERT_TRUE(writer.AddLive(LiveFrames(3, 1)));
    EXPECT_EQ(QueuedLines(queuePath), 3);
    EXPECT_EQ(writer.Waiting(), 3);

    // What a crash now would leave: the next program writes all three.
    ArchiveQueue afterACrash(queuePath);
    ASSERT_EQ(afterACrash.Open(), QString());
    EXPECT_EQ(afterACrash.Pending().size(), 3);
}

// Several programs of one user at once: each hands its frames over, one of
// them writes them all into the archive, and when it ends the next takes
// over, also from a program that was killed holding the role.
TEST(ArchiveWriterTest, WritersOfOneUserShareTheQueueAndTheRolePasses) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    const QString queuePath = dir.filePath(QStringLiteral("archive-queue"));

    auto first = std::make_unique<ArchiveWriter>(Sqlite(path), queuePath);
    first->SetStartDelays(0, 0);
    ASSERT_EQ(first->Start(), QString());
    ASSERT_TRUE(WaitFor([&] { return ArchiveQueue(queuePath).Journal().RoleHolder() != ""; }, 5000));
    ArchiveWriter second(Sqlite(path), queuePath);
    second.SetStartDelays(0, 0);
    QStringList secondHeard;
    std::mutex heardMutex;
    QObject::connect(&second, &ArchiveWriter::notice, [&](const QString& text) {
        const std::lock_guard lock(heardMutex);
        secondHeard << text;
    });
    ASSERT_EQ(second.Start(), QString());

    // The second's frames, live and imported, reach the archive through the
    // first; none is refused or skipped.
    ASSERT_TRUE(second.AddLive(LiveFrames(1, 2)));
    second.Add(LiveFrames(3, 1));
    ASSERT_TRUE(first->AddLive(LiveFrames(4, 1)));
    EXPECT_TRUE(WaitFor([&] { return Ask(path, kCountFrames) == QStringLiteral("4"); }, 10000))
        << Ask(path, kCountFrames).toStdString();
    EXPECT_EQ(second.Written(), 0);
    {
        const std::lock_guard lock(heardMutex);
        ASSERT_FALSE(secondHeard.isEmpty());
        EXPECT_TRUE(secondHeard.first().contains(queuePath)) << secondHeard.first().toStdString();
        EXPECT_TRUE(secondHeard.first().contains(QStringLiteral("process %1").arg(::getpid())))
            << secondHeard.first().toStdString();
    }

    // The first ends: the second writes its own frames from now on.
    first.reset();
    ASSERT_TRUE(second.AddLive(LiveFrames(5, 1)));
    EXPECT_TRUE(WaitFor([&] { return second.Written() == 1; }, 10000));
    EXPECT_EQ(Ask(path, kCountFrames), QStringLiteral("5"));
    second.Finish();
    EXPECT_EQ(Read(queuePath), QByteArray());

    // A program killed while it held the role keeps nobody off.
    const pid_t pid = ::fork();
    if (pid == 0) {
        SharedJournal journal(queuePath);
        if (journal.TryTakeRole()) {
            ::raise(SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ArchiveWriter third(Sqlite(path), queuePath);
    third.SetStartDelays(0, 0);
    ASSERT_EQ(third.Start(), QString());
    ASSERT_TRUE(third.AddLive(LiveFrames(6, 1)));
    EXPECT_TRUE(WaitFor([&] { return Ask(path, kCountFrames) == QStringLiteral("6"); }, 10000));
}

}  // namespace
}  // namespace orventa
