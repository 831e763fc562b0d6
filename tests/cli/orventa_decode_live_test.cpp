// orventa-decode --live: decoding, logging, reconnecting and ending.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <csignal>
#include <functional>

#include "decode_run.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

using testing::Decode;
using testing::KissDataFrame;
using testing::KnownBeacon;
using testing::KnownValues;
using testing::Lines;
using testing::LiveDecoder;

constexpr char kStoreFull[] = "The record store is full at 10000 records";

std::vector<double> Values(std::uint32_t count) {
    const auto values = KnownValues(count);
    return {values.begin(), values.end()};
}

// The daily logs in the folder, in the order of their names.
QStringList Logs(const QString& folder) {
    QStringList paths;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*_orventa.kss")})) {
        paths << QDir(folder).filePath(name);
    }
    return paths;
}

qint64 TotalSize(const QStringList& paths) {
    qint64 size = 0;
    for (const QString& path : paths) {
        size += QFileInfo(path).size();
    }
    return size;
}

// The values the decoder said after "connecting again in ".
QList<QByteArray> Waits(const QByteArray& err) {
    QList<QByteArray> waits;
    for (const QByteArray& line : Lines(err)) {
        if (line.startsWith("orventa-decode: connecting again in ")) {
            waits << line.mid(36);
        }
    }
    return waits;
}

class OrventaDecodeLive : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

// Connections that the server closes at once make the decoder wait longer
// each time; one that delivered frames starts the waits from 1 s again.
// Every frame received is printed, logged, and read back from the log as
// the same record, a data frame with command byte 0x09 included.
TEST_F(OrventaDecodeLive, DecodesLogsAndWaitsLongerWhileTheServerClosesAtOnce) {
    LiveDecoder decoder({QStringLiteral("--log-dir"), dir.path()});
    for (int closedAtOnce = 0; closedAtOnce < 2; ++closedAtOnce) {
        QTcpSocket* peer = decoder.Accept();
        ASSERT_NE(peer, nullptr);
        LiveDecoder::Close(peer);
    }
    QTcpSocket* peer = decoder.Accept();
    ASSERT_NE(peer, nullptr);
    const QByteArray frames = KissDataFrame(KnownBeacon(1)) + KissDataFrame(KnownBeacon(2), '\x09');
    LiveDecoder::Send(peer, frames.left(100));  // a frame split over two writes
    QThread::msleep(200);
    LiveDecoder::Send(peer, frames.mid(100));
    ASSERT_TRUE(decoder.WaitForRows(2)) << decoder.err.constData();
    LiveDecoder::Close(peer);
    ASSERT_NE(decoder.Accept(), nullptr);  // it comes back on its own
    EXPECT_EQ(decoder.Stop(), 0);

    EXPECT_EQ(Waits(decoder.err), QList<QByteArray>({"1 s", "2 s", "1 s"}));
    const QList<QByteArray> rows = Lines(decoder.out);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[1].startsWith("1,"));
    EXPECT_EQ(testing::RowValues(rows[1]), Values(1));
    EXPECT_TRUE(rows[2].startsWith("2,"));
    EXPECT_EQ(testing::RowValues(rows[2]), Values(2));

    const QList<QByteArray> logged = Lines(Decode(Logs(dir.path())).out);
    ASSERT_EQ(logged.size(), 3);
    for (int r = 1; r <= 2; ++r) {
        const QList<QByteArray> live = rows[r].split(',');
        const QList<QByteArray> read = logged[r].split(',');
        EXPECT_EQ(read[1], live[1] + " UTC") << r;
        EXPECT_EQ(read.mid(2), live.mid(2)) << r;
    }
}

// What a server does with a connection, and the waits the decoder says
// after each: only a whole frame starts them from 1 s again; a server that
// writes "busy" and hangs up is tried less and less often.
TEST_F(OrventaDecodeLive, OnlyAWholeFrameStartsTheWaitsAgain) {
    enum class Server { ClosesAtOnce, SaysBusy, SendsAFrame };
    const struct {
        const char* name;
        std::vector<Server> connections;
        QList<QByteArray> waits;
    } cases[] = {
        {"closed at once", {Server::ClosesAtOnce, Server::ClosesAtOnce}, {"1 s", "2 s"}},
        {"busy", {Server::SaysBusy, Server::SaysBusy}, {"1 s", "2 s"}},
        {"busy, then a frame", {Server::SaysBusy, Server::SendsAFrame}, {"1 s", "1 s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir logs;
        LiveDecoder decoder({QStringLiteral("--log-dir"), logs.path()});
        for (qsizetype n = 0; n < qsizetype(c.connections.size()); ++n) {
            const Server server = c.connections[n];
            QTcpSocket* peer = decoder.Accept();
            ASSERT_NE(peer, nullptr);
            if (server == Server::SaysBusy) {
                LiveDecoder::Send(peer, "busy\r\n");
            } else if (server == Server::SendsAFrame) {
                LiveDecoder::Send(peer, KissDataFrame(KnownBeacon(1)));
                ASSERT_TRUE(decoder.WaitForRows(1)) << decoder.err.constData();
            }
            LiveDecoder::Close(peer);
            ASSERT_TRUE(decoder.WaitFor([&] { return Waits(decoder.err).size() == n + 1; }))
                << decoder.err.constData();
        }
        EXPECT_EQ(decoder.Stop(), 0);
        EXPECT_EQ(Waits(decoder.err), c.waits);
    }
}

// A run that never reached its server ends with a failure, and says so; an
// IPv6 address is given in brackets.
TEST_F(OrventaDecodeLive, RunThatNeverConnectedFailsAndIpv6AddressesWork) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 unused = probe.serverPort();
    probe.close();
    const testing::DecodeRun never = Decode(
        {QStringLiteral("--live"), QStringLiteral("127.0.0.1:%1").arg(unused),
         QStringLiteral("--duration"), QStringLiteral("1.5"), QStringLiteral("--log-dir"),
         dir.path()});
    EXPECT_EQ(never.exitCode, 1) << never.err.constData();
    EXPECT_TRUE(never.err.contains(
        QStringLiteral("never connected to 127.0.0.1:%1").arg(unused).toLatin1()))
        << never.err.constData();

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHostIPv6)) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    QProcess decoder;
    decoder.start(QStringLiteral(ORVENTA_DECODE_PATH),
                  {QStringLiteral("--live"), QStringLiteral("[::1]:%1").arg(server.serverPort()),
                   QStringLiteral("--log-dir"), dir.path()});
    ASSERT_TRUE(server.waitForNewConnection(10000));
    QTcpSocket* peer = server.nextPendingConnection();
    LiveDecoder::Send(peer, KissDataFrame(KnownBeacon(1)));
    QElapsedTimer waited;
    waited.start();
    QByteArray out;
    while (out.count('\n') < 2 && waited.elapsed() < 10000) {
        decoder.waitForReadyRead(100);
        out += decoder.readAllStandardOutput();
    }
    decoder.terminate();
    ASSERT_TRUE(decoder.waitForFinished(10000));
    EXPECT_EQ(decoder.exitCode(), 0);
    EXPECT_EQ(out.count('\n'), 2) << out.constData();
    EXPECT_TRUE(decoder.readAllStandardError().contains(
        QStringLiteral("connected to [::1]:%1").arg(server.serverPort()).toLatin1()));
}

struct LogFolderCase {
    const char* name;
    QString logDir;
    QString logFolder;  // where the log goes
    bool fallback;
};

// Said on standard error before the first frame: the folder the log goes to
// and, when the one asked for cannot be written, why it goes elsewhere.
TEST_F(OrventaDecodeLive, LogFolderIsCreatedOrWhereTheLogGoesInsteadIsSaidFirst) {
    ASSERT_TRUE(QFile(dir.filePath(QStringLiteral("afile"))).open(QIODevice::WriteOnly));
    QProcessEnvironment env = testing::EnvironmentWithLocale(QStringLiteral("C"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    // The window and orventa-decode share the user's data folder of the program.
    const QString dataFolder = dir.filePath(QStringLiteral("data/orventa-telemetry"));
    const LogFolderCase cases[] = {
        {"missing folder and parents", dir.filePath(QStringLiteral("new/logs")),
         dir.filePath(QStringLiteral("new/logs")), false},
        {"folder under a file", dir.filePath(QStringLiteral("afile/sub")), dataFolder, true},
    };
    for (const LogFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        LiveDecoder decoder({QStringLiteral("--log-dir"), c.logDir}, env);
        QTcpSocket* peer = decoder.Accept();
        ASSERT_NE(peer, nullptr);
        const QByteArray frame = KissDataFrame(KnownBeacon(1));
        LiveDecoder::Send(peer, frame);
        ASSERT_TRUE(decoder.WaitForRows(1)) << decoder.err.constData();
        EXPECT_EQ(decoder.Stop(), 0);

        QList<QByteArray> expected;
        if (c.fallback) {
            expected << (QStringLiteral("orventa-decode: ") + c.logDir +
                         QStringLiteral(" cannot be written: the log goes to ") + c.logFolder)
                            .toLocal8Bit();
        }
        expected << QStringLiteral("orventa-decode: connecting to 127.0.0.1:%1, logging to %2")
                        .arg(decoder.server.serverPort())
                        .arg(c.logFolder)
                        .toLocal8Bit();
        EXPECT_EQ(Lines(decoder.err).mid(0, expected.size()), expected);
        const QStringList logs = Logs(c.logFolder);
        ASSERT_EQ(logs.size(), 1);
        QFile log(logs[0]);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray bytes = log.readAll();
        EXPECT_EQ(bytes.size(), 30 + frame.size());
        EXPECT_TRUE(bytes.endsWith(frame));
    }
}

// The full store is said once, when it refuses its first frame; every
// frame is logged all the same.
TEST_F(OrventaDecodeLive, FullStoreIsSaidOnceAndEveryFrameStillLogged) {
    LiveDecoder decoder({QStringLiteral("--log-dir"), dir.path()});
    QTcpSocket* peer = decoder.Accept();
    ASSERT_NE(peer, nullptr);
    QByteArray frames;
    qint64 logSize = 0;
    for (std::uint32_t i = 1; i <= kRecordCapacity + 1; ++i) {
        const QByteArray frame = KissDataFrame(KnownBeacon(i));
        frames += frame;
        logSize += 30 + frame.size();
    }
    LiveDecoder::Send(peer, frames);
    ASSERT_TRUE(decoder.WaitFor([&] { return decoder.err.contains(kStoreFull); }))
        << decoder.err.constData();
    const QByteArray late = KissDataFrame(KnownBeacon(kRecordCapacity + 2));
    LiveDecoder::Send(peer, late);
    logSize += 30 + late.size();
    ASSERT_TRUE(decoder.WaitFor([&] { return TotalSize(Logs(dir.path())) == logSize; }));
    EXPECT_EQ(decoder.Stop(), 0);

    EXPECT_EQ(decoder.err.count(kStoreFull), 1) << decoder.err.constData();
    const QList<QByteArray> rows = Lines(decoder.out);
    ASSERT_EQ(rows.size(), 1 + kRecordCapacity);
    EXPECT_EQ(testing::RowValues(rows.last()), Values(kRecordCapacity));
}

enum class DurationOutcome { EndsByItself, Runs, Refused };

struct DurationCase {
    const char* seconds;
    DurationOutcome outcome;
};

// Any duration up to a hundred years runs (a QTimer alone holds 24.8 days
// at most); anything else is refused as a usage error.
TEST_F(OrventaDecodeLive, DurationEndsTheRunOrIsRefused) {
    const DurationCase cases[] = {
        {"0.5", DurationOutcome::EndsByItself}, {"2160000", DurationOutcome::Runs},  // 25 days
        {"3155760000", DurationOutcome::Runs},  {"3155760001", DurationOutcome::Refused},
        {"1e300", DurationOutcome::Refused},    {"inf", DurationOutcome::Refused},
        {"nan", DurationOutcome::Refused},      {"0", DurationOutcome::Refused},
        {"-1", DurationOutcome::Refused},
    };
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        LiveDecoder decoder({QStringLiteral("--log-dir"), dir.path(), QStringLiteral("--duration"),
                             QString::fromLatin1(c.seconds)});
        switch (c.outcome) {
            case DurationOutcome::EndsByItself:
                EXPECT_EQ(decoder.Finish(), 0);
                break;
            case DurationOutcome::Runs:
                ASSERT_NE(decoder.Accept(), nullptr);
                EXPECT_FALSE(decoder.process.waitForFinished(300));
                EXPECT_EQ(decoder.Stop(), 0);
                break;
            case DurationOutcome::Refused:
                EXPECT_EQ(decoder.Finish(), 2);
                EXPECT_TRUE(decoder.err.contains("--duration needs a number of seconds"));
                break;
        }
        // Nothing but the program's own lines: no warning of a refused timer.
        for (const QByteArray& line : Lines(decoder.err)) {
            EXPECT_TRUE(line.startsWith("orventa-decode: ") ||
                        c.outcome == DurationOutcome::Refused)
                << line.constData();
        }
    }
}

// Ctrl-C and SIGTERM end the decoder cleanly: everything received is
// printed and logged, the end is said, and the exit status is 0. A SIGINT
// that was ignored from the start, as in a shell's background job, stays
// ignored; SIGTERM still ends the decoder.
TEST_F(OrventaDecodeLive, SignalsEndItCleanlyAndAnIgnoredInterruptStaysIgnored) {
    const struct {
        const char* name;
        bool ignoreInterrupt;
        int signal;
    } cases[] = {
        {"Ctrl-C", false, SIGINT},
        {"SIGTERM", false, SIGTERM},
        {"SIGINT ignored, then SIGTERM", true, SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir logs;
        // The decoder starts with SIGINT as each case says, whatever the
        // suite was started with (a background job or nohup ignore it).
        LiveDecoder decoder({QStringLiteral("--log-dir"), logs.path()},
                            testing::EnvironmentWithLocale(QStringLiteral("C")),
                            c.ignoreInterrupt
                                ? std::function<void()>([] { std::signal(SIGINT, SIG_IGN); })
                                : std::function<void()>([] { std::signal(SIGINT, SIG_DFL); }));
        QTcpSocket* peer = decoder.Accept();
        ASSERT_NE(peer, nullptr);
        const QByteArray frames = KissDataFrame(KnownBeacon(1)) + KissDataFrame(KnownBeacon(2));
        LiveDecoder::Send(peer, frames);
        ASSERT_TRUE(decoder.WaitForRows(2)) << decoder.err.constData();

        if (c.ignoreInterrupt) {
            ::kill(static_cast<pid_t>(decoder.process.processId()), SIGINT);
            EXPECT_FALSE(decoder.process.waitForFinished(500));  // still running
        }
        ::kill(static_cast<pid_t>(decoder.process.processId()), c.signal);
        EXPECT_EQ(decoder.Finish(), 0) << decoder.err.constData();
        EXPECT_TRUE(decoder.err.contains("ended: 2 records received")) << decoder.err.constData();
        EXPECT_EQ(Lines(decoder.out).size(), 3);
        const QStringList logged = Logs(logs.path());
        ASSERT_EQ(logged.size(), 1);
        EXPECT_EQ(TotalSize(logged), 2 * 30 + frames.size());
    }
}

}  // namespace
}  // namespace orventa
