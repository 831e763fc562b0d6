// The archive in a PostgreSQL database written by several at once: two
// stations' writers into one database, two programs creating the tables of
// a new one, and a writer whose server goes away and comes back.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <QTimeZone>
#include <chrono>
#include <functional>
#include <latch>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "archive/archive_target.h"
#include "archive/archive_writer.h"
#include "archive/postgres_archive_fixture.h"
#include "archive/telemetry_archive.h"
#include "support/frames.h"
#include "support/qt_printers.h"
#include "support/wait_for.h"

namespace orventa {
namespace {

using namespace postgres_archive_tests;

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

}  // namespace
}  // namespace orventa
