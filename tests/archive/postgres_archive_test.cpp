// The archive in a PostgreSQL database: the same CSV as from an SQLite file
// and from the log itself, stations writing at once, a server that goes away
// and comes back, and orventa-decode pointed at a database URL.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "archive/archive_import.h"
#include "archive/archive_load.h"
#include "archive/archive_target.h"
#include "archive/archive_writer.h"
#include "archive/telemetry_archive.h"
#include "outputs/csv_export.h"
#include "decoding/in_memory_main_window.h"
#include "support/frames.h"
#include "support/postgres_suite.h"
#include "support/wait_for.h"
#include "support/qt_printers.h"

namespace orventa {
namespace {

using testing::PostgresTestServer;

const QString kSampleLog = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day.kss");
const QString kSampleExport = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day-satnogs.csv");
// examples/README.md: 288 beacons of 2026-06-21, one every 5 minutes.
constexpr int kSampleBeacons = 288;
constexpr int kProcessWaitMs = 60000;  // only an upper bound

// A reception: its time and its bytes.
using Reception = QPair<QString, QByteArray>;

struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// orventa-decode with a home, data and config folder of its own.
ProgramRun RunDecode(const QStringList& args, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ORVENTA_DECODE_PATH), args);
    const bool finished = process.waitForFinished(kProcessWaitMs);
    EXPECT_TRUE(finished) << "orventa-decode " << args.join(u' ').toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// What a range of the archive should print, taken from orventa-decode's CSV
// of the log: the header and the rows whose time lies in the range, numbered
// anew from 1.
QByteArray RangeOfLogCsv(const QByteArray& logCsv, const QString& from, const QString& to) {
    const QList<QByteArray> lines = Lines(logCsv);
    QByteArray out = lines.value(0) + '\n';
    int number = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QList<QByteArray> fields = lines[i].split(',');
        const QString time = QString::fromLatin1(fields.value(1)).chopped(4);  // " UTC"
        if (time >= from && time <= to) {
            fields[0] = QByteArray::number(++number);
            out += fields.join(',') + '\n';
        }
    }
    return out;
}

// The time of row n (from 1) of orventa-decode's CSV, without " UTC".
QString RowTime(const QByteArray& csv, int n) {
    return QString::fromLatin1(Lines(csv).value(n).split(',').value(1)).chopped(4);
}

// The archive time ms milliseconds later.
QString Shifted(const QString& time, int ms) {
    const QString form = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    QDateTime t = QDateTime::fromString(time, form);
    t.setTimeZone(QTimeZone::utc());
    return t.addMSecs(ms).toString(form);
}

QByteArray RangeCsv(TelemetryArchive& archive, const QString& from, const QString& to) {
    std::string text;
    EXPECT_TRUE(archive.RangeCsv(from, to, [&](const std::string& slice) {
        text += slice;
        return true;
    })) << archive.Error().toStdString();
    return QByteArray::fromStdString(text);
}

// A frame heard at second `second` after 2026-06-22 08:00:00 (plus 137 ms).
ArchiveFrame Heard(int seed, int second, const char* station) {
    static const QDateTime start(QDate(2026, 6, 22), QTime(8, 0), QTimeZone::utc());
    ArchiveFrame frame;
    frame.bytes = testing::ToBytes(testing::PatternBeacon(seed % 256));
    frame.rxTime =
        start.addMSecs(second * 1000LL + 137).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    frame.source = QStringLiteral("live");
    frame.station = QString::fromLatin1(station);
    return frame;
}

// What lies in one set of receptions and not in the other, a few of each
// by time; empty when the sets are equal.
std::string Difference(const QSet<Reception>& expected, const QSet<Reception>& actual) {
    const auto some = [](const QSet<Reception>& set) {
        QStringList times;
        for (const Reception& reception : set) {
            times << reception.first;
        }
        times.sort();
        return QStringLiteral("%1 (%2)").arg(set.size()).arg(times.mid(0, 5).join(u' '));
    };
    const QSet<Reception> missing = QSet<Reception>(expected).subtract(actual);
    const QSet<Reception> unexpected = QSet<Reception>(actual).subtract(expected);
    if (missing.isEmpty() && unexpected.isEmpty()) {
        return {};
    }
    return (QStringLiteral("missing ") + some(missing) + QStringLiteral(", unexpected ") +
            some(unexpected))
        .toStdString();
}

using testing::WaitFor;

// What a writer said, collected from its thread.
struct WriterSignals {
    explicit WriterSignals(ArchiveWriter& writer) {
        QObject::connect(&writer, &ArchiveWriter::problem, [this](const QString& text) {
            const std::lock_guard lock(mutex);
            ++problems;
            texts << text;
        });
        QObject::connect(&writer, &ArchiveWriter::recovered, [this](const QString& text) {
            const std::lock_guard lock(mutex);
            ++recoveries;
            texts << text;
        });
    }
    int Problems() {
        const std::lock_guard lock(mutex);
        return problems;
    }
    int Recoveries() {
        const std::lock_guard lock(mutex);
        return recoveries;
    }
    std::string Texts() {
        const std::lock_guard lock(mutex);
        return texts.join(QStringLiteral(" | ")).toStdString();
    }

    std::mutex mutex;
    int problems = 0;
    int recoveries = 0;
    QStringList texts;
};

// One server for the whole suite; each test works in a database of its own.
class PostgresArchiveTest : public testing::PostgresSuite {
  protected:
    static PostgresTestServer& Server() { return *server_; }

    // Drops the database name if it is there and creates it empty; the
    // archive's target for it, as read from the URL.
    static ArchiveTarget NewTarget(const QString& name) {
        NewDatabase(name);
        const ArchiveSetting setting = ParseArchiveSetting(UrlOf(name), {});
        EXPECT_EQ(setting.problem, QString());
        EXPECT_TRUE(setting.target.has_value());
        return setting.target.value_or(ArchiveTarget{});
    }

    // Runs a query and hands each row to `row`.
    static void Query(const QString& database, const QString& statement,
                      const std::function<void(QSqlQuery&)>& row, QString* error = nullptr) {
        static std::atomic<int> next{0};
        const QString name = QStringLiteral("peek-%1").arg(next++);
        {
            QSqlDatabase db = Connect(name, database);
            QString why;
            if (!db.isOpen()) {
                why = db.lastError().text();
            } else {
                QSqlQuery query(db);
                if (!query.exec(statement)) {
                    why = query.lastError().text();
                } else {
                    while (query.next()) {
                        row(query);
                    }
                }
            }
            db.close();
            if (error != nullptr) {
                *error = why;
            } else {
                EXPECT_EQ(why, QString()) << statement.toStdString();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    static QVariant Value(const QString& database, const QString& statement) {
        QVariant value;
        Query(database, statement, [&](QSqlQuery& query) { value = query.value(0); });
        return value;
    }

    // Every archived (rx_time, frame), and how many rows there are.
    static QSet<Reception> Archived(const QString& database, qint64* rows = nullptr) {
        QSet<Reception> archived;
        qint64 count = 0;
        Query(database,
              QStringLiteral("SELECT to_char(r.rx_time AT TIME ZONE 'UTC', "
                             "'YYYY-MM-DD HH24:MI:SS.MS'), f.frame FROM receptions r "
                             "JOIN frames f ON f.id = r.frame_id"),
              [&](QSqlQuery& query) {
            archived.insert({query.value(0).toString(), query.value(1).toByteArray()});
            ++count;
        });
        if (rows != nullptr) {
            *rows = count;
        }
        return archived;
    }

};

// The log archived into PostgreSQL prints, for any range, the bytes the
// SQLite archive prints and those orventa-decode prints for the log's rows
// of that range; the same receptions again, from the log or from the
// export (times to the second), add nothing.
TEST_F(PostgresArchiveTest, LogGivesTheSameCsvAsSqliteAndTheProgram) {
    QTemporaryDir home;
    const ProgramRun direct = RunDecode({kSampleLog}, home.path());
    ASSERT_EQ(direct.exitCode, 0) << direct.err.toStdString();
    ASSERT_EQ(Lines(direct.out).size(), kSampleBeacons + 1);

    const ArchiveTarget target = NewTarget(QStringLiteral("log_csv"));
    TelemetryArchive postgres;
    ASSERT_EQ(postgres.Open(target), QString());
    EXPECT_EQ(postgres.SchemaVersion(), TelemetryArchive::kSchemaVersion);
    const ArchiveImportResult first = ArchiveFiles(postgres, {kSampleLog});
    EXPECT_EQ(first.error, QString());
    EXPECT_EQ(first.read, kSampleBeacons);
    EXPECT_EQ(first.added, kSampleBeacons);

    QTemporaryDir dir;
    TelemetryArchive sqlite;
    ASSERT_EQ(sqlite.Open(dir.filePath(QStringLiteral("archive.sqlite"))), QString());
    ASSERT_EQ(ArchiveFiles(sqlite, {kSampleLog}).added, kSampleBeacons);

    struct RangeCase {
        const char* name;
        QString from;
        QString to;
        int rows;  // beacons in the range
    };
    const RangeCase cases[] = {
        {"whole day", QStringLiteral("2026-06-21 00:00:00.000"),
         QStringLiteral("2026-06-21 23:59:59.999"), kSampleBeacons},
        {"06:00 to 12:00", QStringLiteral("2026-06-21 06:00:00.000"),
         QStringLiteral("2026-06-21 12:00:00.000"), 72},
        {"from the 10th beacon's time to the 20th's, both included", RowTime(direct.out, 10),
         RowTime(direct.out, 20), 11},
        {"a millisecond inside both ends", Shifted(RowTime(direct.out, 10), 1),
         Shifted(RowTime(direct.out, 20), -1), 9},
        {"the next day", QStringLiteral("2026-06-22 00:00:00.000"),
         QStringLiteral("2026-06-22 23:59:59.999"), 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = RangeOfLogCsv(direct.out, c.from, c.to);
        ASSERT_EQ(Lines(expected).size(), c.rows + 1) << "the case itself is wrong";
        const QByteArray fromPostgres = RangeCsv(postgres, c.from, c.to);
        EXPECT_EQ(fromPostgres, expected);
        EXPECT_EQ(fromPostgres, RangeCsv(sqlite, c.from, c.to));
    }
    // The whole day is the program's output itself.
    EXPECT_EQ(RangeCsv(postgres, QStringLiteral("2026-06-21 00:00:00.000"),
                       QStringLiteral("2026-06-21 23:59:59.999")),
              direct.out);

    for (const QString& again : {kSampleLog, kSampleExport}) {
        SCOPED_TRACE(again.toStdString());
        const ArchiveImportResult second = ArchiveFiles(postgres, {again});
        EXPECT_EQ(second.error, QString());
        EXPECT_EQ(second.read, kSampleBeacons);
        EXPECT_EQ(second.added, 0);
    }
    const QString db = target.database;
    EXPECT_EQ(Value(db, QStringLiteral("SELECT count(*) FROM frames")).toInt(), kSampleBeacons);
    EXPECT_EQ(Value(db, QStringLiteral("SELECT count(*) FROM beacons")).toInt(), kSampleBeacons);
    // The view for dashboards works in PostgreSQL too, its time a time with
    // its zone, which time filters compare through the index.
    EXPECT_EQ(Value(db, QStringLiteral("SELECT count(*) FROM beacon_view WHERE source = 'kiss' "
                                       "AND time >= TIMESTAMP '2026-06-21 00:00:00' AND "
                                       "time < TIMESTAMP '2026-06-22 00:00:00'"))
                  .toInt(),
              kSampleBeacons);
    EXPECT_EQ(Value(db, QStringLiteral("SELECT pg_typeof(time)::text FROM beacon_view LIMIT 1"))
                  .toString(),
              QStringLiteral("timestamp with time zone"));
}

// "Open from archive…" on PostgreSQL: a range's beacons come back as the
// program decodes them from the log, and with room for fewer, the newest.
TEST_F(PostgresArchiveTest, OpenFromArchiveLoadsTheRangeAndTheNewest) {
    QTemporaryDir home;
    const ProgramRun direct = RunDecode({kSampleLog}, home.path());
    ASSERT_EQ(direct.exitCode, 0) << direct.err.toStdString();
    const ArchiveTarget target = NewTarget(QStringLiteral("open_range"));
    {
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(target), QString());
        ASSERT_EQ(ArchiveFiles(archive, {kSampleLog}).added, kSampleBeacons);
    }
    TelemetryArchive reader;
    ASSERT_EQ(reader.Open(target, false), QString());

    RecordStore store;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    ASSERT_TRUE(LoadArchiveRange(store, window, reader, QStringLiteral("2026-06-21 06:00:00.000"),
                                 QStringLiteral("2026-06-21 11:59:59.999")));
    EXPECT_EQ(window.statusText, QStringLiteral("72 beacons loaded from the archive, 2026-06-21 "
                                                "06:00:00 to 2026-06-21 11:59:59 UTC"));
    ASSERT_EQ(store.RecordCount, 72);
    // Records 73 (06:02) to 144 (11:57) of the log, renumbered from 1.
    const QList<QByteArray> logRows = Lines(direct.out);
    for (int n = 1; n <= store.RecordCount; ++n) {
        std::string row;
        AppendCsvValueRow(row, store, n);
        const QByteArray loaded = QByteArray::fromStdString(row).trimmed();
        ASSERT_EQ(loaded.mid(loaded.indexOf(',')),
                  logRows[72 + n].mid(logRows[72 + n].indexOf(',')))
            << n;
    }

    // With room for five, the newest five, oldest first.
    QStringList times;
    EXPECT_EQ(reader.RangeFrames(QStringLiteral("2026-06-21 00:00:00.000"),
                                 QStringLiteral("2026-06-21 23:59:59.999"), 5,
                                 [&](const QString& time, const QByteArray& frame) {
                                     times << time;
                                     EXPECT_EQ(frame.size(), 239);
                                 }),
              kSampleBeacons);
    QStringList newest;
    for (int n = kSampleBeacons - 4; n <= kSampleBeacons; ++n) {
        newest << RowTime(direct.out, n);
    }
    EXPECT_EQ(times, newest);
}

// Two stations heard the same passes at the same times, and each some
// frames the other did not: both write into one database at once, and the
// archive holds every reception exactly once, with no error on the way.
TEST_F(PostgresArchiveTest, TwoWritersAtOnceKeepEveryReceptionOnce) {
    const ArchiveTarget target = NewTarget(QStringLiteral("two_writers"));
    {
        // The tables exist before the writers start: their race here is
        // over the frames (the schema's race is the next test's).
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(target), QString());
    }
    // Both heard seconds 0..159; A alone 160..199 and B alone 200..239,
    // in time order as a station hears them.
    QList<ArchiveFrame> forA, forB;
    QSet<Reception> expected;
    for (int s = 0; s < 240; ++s) {
        const bool toA = s < 200;
        const bool toB = s < 160 || s >= 200;
        if (toA) {
            forA << Heard(s, s, "DL0AAA");
        }
        if (toB) {
            forB << Heard(s, s, "OK1BBB");
        }
        expected.insert({Heard(s, s, "").rxTime, Heard(s, s, "").bytes});
    }
    // B also heard a different frame in a second A heard: the same time
    // with other bytes is another reception.
    forB << Heard(250, 5, "OK1BBB");
    expected.insert({Heard(250, 5, "").rxTime, Heard(250, 5, "").bytes});

    QTemporaryDir dir;
    ArchiveWriter a(target, dir.filePath(QStringLiteral("queue-a")));
    ArchiveWriter b(target, dir.filePath(QStringLiteral("queue-b")));
    WriterSignals saidA(a), saidB(b);
    ASSERT_EQ(a.Start(), QString());
    ASSERT_EQ(b.Start(), QString());
    std::latch go(2);
    const auto feed = [&go](ArchiveWriter& writer, const QList<ArchiveFrame>& frames) {
        go.arrive_and_wait();
        for (qsizetype i = 0; i < frames.size(); i += 3) {
            writer.Add(frames.mid(i, 3));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::thread feedA(feed, std::ref(a), forA);
    std::thread feedB(feed, std::ref(b), forB);
    feedA.join();
    feedB.join();
    EXPECT_TRUE(a.WaitUntilSettled(30000));
    EXPECT_TRUE(b.WaitUntilSettled(30000));
    a.Finish();
    b.Finish();

    for (auto [writer, said] : {std::pair{&a, &saidA}, std::pair{&b, &saidB}}) {
        EXPECT_EQ(said->Problems(), 0) << said->Texts();
        EXPECT_FALSE(writer->Failing());
        EXPECT_EQ(writer->Waiting(), 0);
    }
    // Every station's reception once, and each beacon once however many
    // heard it.
    qint64 rows = 0;
    EXPECT_EQ(Difference(expected, Archived(target.database, &rows)), "");
    EXPECT_EQ(rows, forA.size() + forB.size());
    EXPECT_EQ(Value(target.database, QStringLiteral("SELECT count(*) FROM beacons")).toLongLong(),
              expected.size());
}

// Two programs opening a new, empty database at the same moment both
// create or find the tables: neither fails, and the schema is there once.
TEST_F(PostgresArchiveTest, TwoOpensOfANewDatabaseBothSucceed) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const ArchiveTarget target = NewTarget(QStringLiteral("schema_race_%1").arg(round));
        std::latch go(2);
        QString opened[2];
        int versions[2] = {-1, -1};
        int added[2] = {-1, -1};
        const auto open = [&](int k) {
            TelemetryArchive archive;
            go.arrive_and_wait();
            opened[k] = archive.Open(target);
            versions[k] = archive.SchemaVersion();
            added[k] = archive.AddFrames({Heard(k, k, "")});
            archive.Close();
        };
        std::thread first(open, 0);
        std::thread second(open, 1);
        first.join();
        second.join();
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(opened[k], QString()) << "thread " << k;
            EXPECT_EQ(versions[k], TelemetryArchive::kSchemaVersion) << "thread " << k;
            EXPECT_EQ(added[k], 1) << "thread " << k;
        }
        const QString db = target.database;
        EXPECT_EQ(Value(db, QStringLiteral("SELECT string_agg(version::text, ',') FROM "
                                           "schema_version"))
                      .toString(),
                  QString::number(TelemetryArchive::kSchemaVersion));
        EXPECT_EQ(Value(db, QStringLiteral("SELECT count(*) FROM channels")).toInt(), 101);
        EXPECT_EQ(Value(db, QStringLiteral("SELECT count(*) FROM pg_views WHERE viewname = "
                                           "'beacon_view'"))
                      .toInt(),
                  1);
    }
}

// The server goes away while a writer writes and comes back: the writer
// says so once, keeps the frames in its queue meanwhile, and writes them
// all, each once, when the server is back.
TEST_F(PostgresArchiveTest, ServerStoppedAndStartedAgainLosesAndDoublesNothing) {
    struct StopCase {
        const char* name;
        PostgresTestServer::StopMode mode;
    };
    const StopCase cases[] = {
        {"fast shutdown", PostgresTestServer::StopMode::Fast},
        {"immediate shutdown, as in a crash", PostgresTestServer::StopMode::Immediate},
    };
    int round = 0;
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ArchiveTarget target = NewTarget(QStringLiteral("outage_%1").arg(round++));
        QTemporaryDir dir;
        const QString queuePath = dir.filePath(QStringLiteral("queue"));
        ArchiveWriter writer(target, queuePath);
        writer.SetRetryDelays(50, 200);
        // Each frame written as it comes, so that the server goes down
        // between writes.
        writer.SetStartDelays(0, 0);
        WriterSignals said(writer);
        ASSERT_EQ(writer.Start(), QString());

        QSet<Reception> expected;
        const auto add = [&](int second) {
            const ArchiveFrame frame = Heard(second, second, "DL0AAA");
            expected.insert({frame.rxTime, frame.bytes});
            writer.Add(frame);
        };
        // Frames keep coming, one every 5 ms, while the server goes down.
        std::thread feeder([&] {
            for (int s = 0; s < 150; ++s) {
                writer.Add(Heard(s, s, "DL0AAA"));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        for (int s = 0; s < 150; ++s) {
            const ArchiveFrame frame = Heard(s, s, "");
            expected.insert({frame.rxTime, frame.bytes});
        }
        const bool wrote = WaitFor([&] { return writer.Written() >= 20; }, 10000);
        Server().Stop(c.mode);
        feeder.join();
        EXPECT_TRUE(wrote);
        EXPECT_TRUE(WaitFor([&] { return said.Problems() > 0; }, 10000));
        // More frames while it is down, some of them ones written before.
        for (int s = 150; s < 170; ++s) {
            add(s);
        }
        for (int s = 0; s < 10; ++s) {
            add(s);
        }
        // Several tries fail meanwhile (50, 100, 200, 200 … ms apart).
        QThread::msleep(800);
        EXPECT_TRUE(writer.WaitUntilSettled(10000));
        EXPECT_EQ(said.Problems(), 1) << said.Texts();
        EXPECT_EQ(said.Recoveries(), 0) << said.Texts();
        EXPECT_TRUE(writer.Failing());
        EXPECT_GT(writer.Waiting(), 0);
        EXPECT_GT(QFileInfo(queuePath).size(), 0);

        const QString started = Server().Start();
        ASSERT_EQ(started, QString()) << Server().LogText().toStdString();
        EXPECT_TRUE(WaitFor([&] { return writer.Waiting() == 0 && !writer.Failing(); }, 10000))
            << "waiting " << writer.Waiting() << "; " << said.Texts();
        QThread::msleep(300);
        EXPECT_EQ(said.Problems(), 1) << said.Texts();
        EXPECT_EQ(said.Recoveries(), 1) << said.Texts();
        EXPECT_EQ(writer.Waiting(), 0);
        writer.Finish();

        qint64 rows = 0;
        const QSet<Reception> archived = Archived(target.database, &rows);
        EXPECT_EQ(Difference(expected, archived), "");
        EXPECT_EQ(rows, expected.size());
    }
}

// orventa-decode archives into the database a URL names and prints a range
// of it as it prints the log; a URL with a password is refused without
// showing the password.
TEST_F(PostgresArchiveTest, DecoderArchivesIntoAndReadsFromADatabaseUrl) {
    const ArchiveTarget target = NewTarget(QStringLiteral("cli"));
    const QString url = UrlOf(QStringLiteral("cli"));
    QTemporaryDir home;

    const ProgramRun archived = RunDecode(
        {QStringLiteral("--archive"), kSampleLog, QStringLiteral("--db"), url}, home.path());
    EXPECT_EQ(archived.exitCode, 0) << archived.err.toStdString();
    EXPECT_EQ(Lines(archived.err).value(Lines(archived.err).size() - 1),
              "orventa-decode: 288 frames read, 288 new")
        << archived.err.toStdString();
    // As with an SQLite file, that line is all: nothing of the server's
    // chatter (notices) reaches the user.
    EXPECT_EQ(archived.err.toStdString(), "orventa-decode: 288 frames read, 288 new\n");

    const ProgramRun range =
        RunDecode({QStringLiteral("--from"), QStringLiteral("2026-06-21"), QStringLiteral("--to"),
                   QStringLiteral("2026-06-21"), QStringLiteral("--db"), url},
                  home.path());
    EXPECT_EQ(range.exitCode, 0) << range.err.toStdString();
    const ProgramRun direct = RunDecode({kSampleLog}, home.path());
    ASSERT_EQ(direct.exitCode, 0);
    EXPECT_EQ(range.out, direct.out);
    EXPECT_TRUE(range.err.isEmpty()) << range.err.toStdString();

    struct PasswordCase {
        const char* name;
        QString url;
        QStringList secrets;  // what must not be shown
    };
    QString withPassword = url;
    withPassword.replace(QStringLiteral("postgresql://orventa@"),
                         QStringLiteral("postgresql://orventa:Wh1sperW0rd@"));
    QString encoded = url;
    encoded.replace(QStringLiteral("postgresql://orventa@"),
                    QStringLiteral("postgres://orventa:s3cr%40tPass@"));
    const PasswordCase passwords[] = {
        {"plain password", withPassword, {QStringLiteral("Wh1sperW0rd")}},
        {"percent-encoded password, postgres://",
         encoded,
         {QStringLiteral("s3cr%40tPass"), QStringLiteral("s3cr@tPass")}},
    };
    for (const PasswordCase& c : passwords) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        const QStringList uses[] = {
            {QStringLiteral("--archive"), kSampleExport, QStringLiteral("--db"), c.url},
            {QStringLiteral("--from"), QStringLiteral("2026-06-21"), QStringLiteral("--db"), c.url},
        };
        for (const QStringList& args : uses) {
            SCOPED_TRACE(args.first().toStdString());
            const ProgramRun refused = RunDecode(args, own.path());
            EXPECT_NE(refused.exitCode, 0);
            EXPECT_TRUE(refused.out.isEmpty()) << refused.out.left(200).toStdString();
            EXPECT_FALSE(refused.err.isEmpty());
            for (const QString& secret : c.secrets) {
                EXPECT_FALSE(refused.err.contains(secret.toUtf8())) << refused.err.toStdString();
            }
        }
        // Nor did it write into the default file instead.
        EXPECT_FALSE(QFileInfo::exists(
            own.filePath(QStringLiteral("data/orventa-telemetry/archive.sqlite"))));
    }
    EXPECT_EQ(Value(target.database, QStringLiteral("SELECT count(*) FROM frames")).toInt(),
              kSampleBeacons);
}

}  // namespace
}  // namespace orventa
