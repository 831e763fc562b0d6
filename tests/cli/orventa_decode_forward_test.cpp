// orventa-decode --forward against a SiDS server of the test's own on
// 127.0.0.1: the decoder runs as a process while this test's event loop
// serves its requests.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "forwarding/sids_forwarder.h"
#include "support/http_test_server.h"

namespace orventa {
namespace {

using testing::HttpTestServer;

struct ForwardRun {
    int exitCode = -1;
    QByteArray err;
};

class OrventaDecodeForward : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(server_.Start());
        port_ = server_.serverPort();
        WriteFile(QStringLiteral("conf.ini"),
                  "SIDS_URL=http://127.0.0.1:" + QByteArray::number(port_) +
                      "/api/telemetry/\r\nSIDS_CALLSIGN=DL1ABC\r\nSIDS_LATITUDE=52.52\r\n"
                      "SIDS_LONGITUDE=13.405\r\nSIDS_NORAD_ID=99999\r\n");
        // Two frames, each behind the timestamp record the daily log writes.
        const QByteArray fend(1, '\xC0');
        const auto timestamp = [&](const char* text) { return fend + '\x09' + text + fend; };
        const auto data = [&](char fill) { return fend + '\x00' + QByteArray(20, fill) + fend; };
        WriteFile(QStringLiteral("day.kss"), timestamp("2021-02-03 09:00:00.250 UTC") + data('A') +
                                                 timestamp("2021-02-03 09:00:30.500 UTC") +
                                                 data('B'));
    }

    void WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // orventa-decode with these arguments, run to its end while the
    // server answers; its outbox lives in the test's folder.
    ForwardRun Run(const QStringList& args) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ORVENTA_DECODE_PATH),
                      QStringList{QStringLiteral("--config"), dir_.filePath(QStringLiteral("conf.ini"))} +
                          args);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return process.state() == QProcess::NotRunning; }, 30000));
        return {process.exitCode(), process.readAllStandardError()};
    }

    QTemporaryDir dir_;
    HttpTestServer server_;
    quint16 port_ = 0;
};

// A log forwarded twice is sent once: the second run finds its frames in
// the outbox's memory.
TEST_F(OrventaDecodeForward, SendsTheFramesOfALogWithTheirTimesAndNeverTwice) {
    const ForwardRun first = Run({QStringLiteral("--forward"), dir_.filePath(QStringLiteral("day.kss"))});
    EXPECT_EQ(first.exitCode, 0) << first.err.constData();
    const QList<QByteArray> bodies = server_.DeliveredBodies();
    ASSERT_EQ(bodies.size(), 2) << first.err.constData();
    EXPECT_TRUE(bodies[0].contains("timestamp=2021-02-03T09%3A00%3A00.250Z&frame=" +
                                   QByteArray(20, 'A').toHex().toUpper()));
    EXPECT_TRUE(bodies[1].contains("timestamp=2021-02-03T09%3A00%3A30.500Z&frame=" +
                                   QByteArray(20, 'B').toHex().toUpper()));

    const ForwardRun second = Run({QStringLiteral("--forward"), dir_.filePath(QStringLiteral("day.kss"))});
    EXPECT_EQ(second.exitCode, 0) << second.err.constData();
    EXPECT_EQ(server_.Requests().size(), 2);
    EXPECT_TRUE(second.err.contains("0 to forward, 2 forwarded or queued before"))
        << second.err.constData();
}

// The bundled sample's simulated beacons are never shared: the run says so
// and sends only the frames of the station's own log.
TEST_F(OrventaDecodeForward, TheSampleIsNeverSent) {
    const QString sample = QStringLiteral(ORVENTA_EXAMPLES_DIR "/orventa-sample-satnogs.csv");
    const ForwardRun run = Run({QStringLiteral("--forward"), sample,
                                dir_.filePath(QStringLiteral("day.kss"))});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.err.contains(sample.toUtf8() +
                                 ": sample data (simulated beacons), not archived or shared\n"))
        << run.err.constData();
    EXPECT_EQ(server_.DeliveredBodies().size(), 2);
}

// With the server down the frames are kept and the run says so with a
// failing status; the next run sends them first.
TEST_F(OrventaDecodeForward, FramesThatCannotGoNowWaitForTheNextRun) {
    server_.Stop();
    const ForwardRun offline = Run({QStringLiteral("--forward"), dir_.filePath(QStringLiteral("day.kss"))});
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_TRUE(offline.err.contains("2 frames wait in")) << offline.err.constData();

    ASSERT_TRUE(server_.Start(port_));
    WriteFile(QStringLiteral("none.kss"), QByteArray());
    const ForwardRun online = Run({QStringLiteral("--forward"), dir_.filePath(QStringLiteral("none.kss"))});
    EXPECT_EQ(online.exitCode, 0) << online.err.constData();
    EXPECT_EQ(server_.DeliveredBodies().size(), 2);
}

// Live: each data frame goes out as it arrives, with the time of its log
// record; the timestamp frames of a TNC's stream are not shared.
TEST_F(OrventaDecodeForward, LiveFramesAreForwardedAsTheyArrive) {
    QTcpServer kiss;
    ASSERT_TRUE(kiss.listen(QHostAddress::LocalHost));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ORVENTA_DECODE_PATH),
                  {QStringLiteral("--config"), dir_.filePath(QStringLiteral("conf.ini")),
                   QStringLiteral("--live"), QStringLiteral("127.0.0.1:%1").arg(kiss.serverPort()),
                   QStringLiteral("--forward"), QStringLiteral("--log-dir"),
                   dir_.filePath(QStringLiteral("logs"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return kiss.hasPendingConnections(); }, 10000));
    QTcpSocket* peer = kiss.nextPendingConnection();
    const QByteArray fend(1, '\xC0');
    peer->write(fend + '\x09' + "2021-02-03 09:00:00.250 UTC" + fend);
    peer->flush();
    QTest::qWait(100);
    peer->write(fend + '\x00' + QByteArray(30, 'C') + fend);
    peer->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.DeliveredBodies().size() == 1; }, 10000));
    process.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));

    const QByteArray body = server_.DeliveredBodies()[0];
    EXPECT_TRUE(body.contains("&frame=" + QByteArray(30, 'C').toHex().toUpper() + "&")) << body.constData();
    // The reception time is the receiver's clock: today's date, with milliseconds.
    EXPECT_TRUE(body.contains(
        "timestamp=" + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + "T"))
        << body.constData();
    EXPECT_EQ(server_.Requests().size(), 1);
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(err.contains("1 sent, 0 queued, 0 rejected")) << err.constData();
}

// A rejected frame fails the run; --retry-rejected, without files, sends
// it again from the outbox, bytes and time as they were.
TEST_F(OrventaDecodeForward, RejectedFramesGoOutAgainWithRetryRejected) {
    server_.SetStatuses({400});
    const QString log = dir_.filePath(QStringLiteral("day.kss"));
    const ForwardRun rejected = Run({QStringLiteral("--forward"), log});
    EXPECT_EQ(rejected.exitCode, 1) << rejected.err.constData();
    EXPECT_TRUE(rejected.err.contains("1 frames were rejected")) << rejected.err.constData();
    EXPECT_TRUE(rejected.err.contains("1 sent, 0 queued, 1 rejected")) << rejected.err.constData();

    const ForwardRun again = Run({QStringLiteral("--forward"), QStringLiteral("--retry-rejected")});
    EXPECT_EQ(again.exitCode, 0) << again.err.constData();
    EXPECT_TRUE(again.err.contains("1 rejected frames go out again")) << again.err.constData();
    ASSERT_EQ(server_.Requests().size(), 3);
    EXPECT_EQ(server_.Requests()[2].body, server_.Requests()[0].body);
    EXPECT_EQ(server_.DeliveredBodies().size(), 2);

    const ForwardRun usage = Run({QStringLiteral("--retry-rejected"), log});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.err.contains("--retry-rejected goes with --forward")) << usage.err.constData();
}

// A short pause the server asks for is waited out within the run.
TEST_F(OrventaDecodeForward, AShortRetryAfterIsWaitedOut) {
    server_.SetAnswers({{503, {{"Retry-After", "1"}}}, {429, {{"Retry-After", "1"}}}});
    const ForwardRun run = Run({QStringLiteral("--forward"), dir_.filePath(QStringLiteral("day.kss"))});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(server_.DeliveredBodies().size(), 2);
    EXPECT_EQ(server_.Requests().size(), 4);
}

// Another program sends the outbox (here a forwarder of this test on the
// same outbox): the run queues its frames, that program sends them, and the
// run ends 0 when they are delivered.
TEST_F(OrventaDecodeForward, WhileAnotherProgramSendsItDeliversTheFramesOfTheRun) {
    SidsStation station;
    station.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(port_));
    station.callsign = QStringLiteral("DL1ABC");
    station.noradId = 99999;
    SidsForwarder window(station,
                         dir_.filePath(QStringLiteral("data/orventa-telemetry/sids-outbox")),
                         QStringLiteral("0.2"));
    window.SetPollInterval(50);
    ASSERT_EQ(window.Start(), QString());
    ASSERT_TRUE(window.Sends());

    const ForwardRun run = Run({QStringLiteral("--forward"), dir_.filePath(QStringLiteral("day.kss"))});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.err.contains("sends the outbox now")) << run.err.constData();
    EXPECT_EQ(server_.DeliveredBodies().size(), 2);
    EXPECT_EQ(server_.Requests().size(), 2);
    EXPECT_EQ(window.Sent(), 2);
}

// A frame before any timestamp record has no reception time to share: it
// is counted among the frames read, named as left out, and the run fails,
// while the frames with a time still go out.
TEST_F(OrventaDecodeForward, FramesWithoutAReceptionTimeAreCountedAndFailTheRun) {
    const QByteArray fend(1, '\xC0');
    const auto data = [&](char fill) { return fend + '\x00' + QByteArray(20, fill) + fend; };
    WriteFile(QStringLiteral("untimed.kss"), data('U') + data('V') + fend + '\x09' +
                                                 "2021-02-03 09:00:00.250 UTC" + fend + data('W'));
    WriteFile(QStringLiteral("none.kss"), data('X'));
    const struct {
        const char* log;
        const char* skipped;
        const char* counts;
    } cases[] = {
        {"untimed.kss", "2 frames have no reception time that can be read and are not forwarded",
         "3 frames read: 1 to forward, 0 forwarded or queued before, 2 without a reception time; "
         "0 waited from an earlier run"},
        {"none.kss", "1 frames have no reception time that can be read and are not forwarded",
         "1 frames read: 0 to forward, 0 forwarded or queued before, 1 without a reception time; "
         "0 waited from an earlier run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        const ForwardRun run =
            Run({QStringLiteral("--forward"), dir_.filePath(QString::fromLatin1(c.log))});
        EXPECT_EQ(run.exitCode, 1) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.skipped)) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.counts)) << run.err.constData();
    }
    ASSERT_EQ(server_.DeliveredBodies().size(), 1);
    EXPECT_TRUE(server_.DeliveredBodies()[0].contains("&frame=" +
                                                      QByteArray(20, 'W').toHex().toUpper()));
}

TEST_F(OrventaDecodeForward, MissingOrInvalidKeysAreNamed) {
    WriteFile(QStringLiteral("conf.ini"), "SIDS_URL=ftp://example.org/\r\n");
    const ForwardRun run = Run({QStringLiteral("--forward"), dir_.filePath(QStringLiteral("day.kss"))});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("SIDS_URL")) << run.err.constData();
    EXPECT_TRUE(server_.Requests().isEmpty());
}

}  // namespace
}  // namespace orventa
