#include "forwarding/sids_forwarder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "support/http_test_server.h"

namespace orventa {
namespace {

using testing::HttpTestServer;

// A port where nothing listens: taken from the system, then given back.
quint16 FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) {
        return 0;
    }
    return probe.serverPort();
}

class SidsForwarderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        port_ = FreePort();
        ASSERT_NE(port_, 0);
    }

    std::unique_ptr<SidsForwarder> MakeForwarder() {
        SidsStation station;
        station.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(port_));
        station.callsign = QStringLiteral("DL1ABC");
        station.latitude = 52.52;
        station.longitude = -13.405;
        station.noradId = 99999;
        auto forwarder = std::make_unique<SidsForwarder>(
            station, dir_.filePath(QStringLiteral("outbox")), QStringLiteral("0.2"));
        forwarder->SetRetryDelays(20, 80);
        forwarder->SetRequestTimeout(2000);
        EXPECT_EQ(forwarder->Start(), QString());
        return forwarder;
    }

    // Frame k: a few distinct bytes, received k seconds after 09:00.
    static QByteArray Frame(int k) { return QByteArray("\x82\xA0\xA4") + char(k) + "\x7E\xFF"; }
    static QString Time(int k) {
        return QStringLiteral("2021-02-03 09:00:%1.250").arg(k, 2, 10, QLatin1Char('0'));
    }
    static QByteArray FrameField(int k) {
        return "frame=82A0A4" + QByteArray::number(k, 16).rightJustified(2, '0').toUpper() +
               "7EFF";
    }

    QTemporaryDir dir_;
    quint16 port_ = 0;
};

// The request as SiDS servers take it: a form POST to the configured path,
// the fields in the usual order, coordinates as absolute value and side.
TEST_F(SidsForwarderTest, PostsTheFrameAsAForm) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start(port_));
    auto forwarder = MakeForwarder();
    ASSERT_TRUE(forwarder->Enqueue(Frame(7), Time(7)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Idle(); }, 5000));

    ASSERT_EQ(server.Requests().size(), 1);
    const HttpTestServer::Request& request = server.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/telemetry/");
    EXPECT_EQ(request.Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body,
              "noradID=99999&source=DL1ABC&timestamp=2021-02-03T09%3A00%3A07.250Z&"
              "frame=82A0A4077EFF&locator=longLat&longitude=13.4050W&latitude=52.5200N&"
              "version=0.2");
    EXPECT_EQ(forwarder->Sent(), 1);
    EXPECT_EQ(forwarder->Queued(), 0);
}

// Down at first, then up: every frame arrives once, in order, and the
// status line hears once that forwarding stopped and once that it works.
TEST_F(SidsForwarderTest, ServerThatComesUpLaterGetsEveryFrameOnceInOrder) {
    auto forwarder = MakeForwarder();
    QSignalSpy problems(forwarder.get(), &SidsForwarder::problem);
    QSignalSpy recoveries(forwarder.get(), &SidsForwarder::recovered);
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(forwarder->Enqueue(Frame(k), Time(k)));
    }
    QSignalSpy retries(forwarder.get(), &SidsForwarder::retryScheduled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return retries.size() >= 3; }, 5000));
    EXPECT_EQ(forwarder->Queued(), 3);

    HttpTestServer server;
    ASSERT_TRUE(server.Start(port_));
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Idle(); }, 5000));
    const QList<QByteArray> bodies = server.DeliveredBodies();
    ASSERT_EQ(bodies.size(), 3);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_TRUE(bodies[k - 1].contains(FrameField(k))) << bodies[k - 1].toStdString();
    }
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0][0].toString().contains(QStringLiteral("stopped")));
    EXPECT_EQ(recoveries.size(), 1);
    EXPECT_EQ(forwarder->Sent(), 3);
}

// The server dies between two frames and comes back: the rest follow once.
TEST_F(SidsForwarderTest, ServerThatDiesInTheMiddleLosesNothing) {
    auto server = std::make_unique<HttpTestServer>();
    ASSERT_TRUE(server->Start(port_));
    auto forwarder = MakeForwarder();
    QObject::connect(forwarder.get(), &SidsForwarder::countsChanged, [&] {
        if (forwarder->Sent() == 2 && server->isListening()) {
            server->Stop();  // before the third request leaves
        }
    });
    for (int k = 1; k <= 5; ++k) {
        ASSERT_TRUE(forwarder->Enqueue(Frame(k), Time(k)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Failing(); }, 5000));
    const QList<QByteArray> before = server->DeliveredBodies();
    ASSERT_EQ(before.size(), 2);

    HttpTestServer again;
    ASSERT_TRUE(again.Start(port_));
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Idle(); }, 5000));
    const QList<QByteArray> after = again.DeliveredBodies();
    ASSERT_EQ(after.size(), 3);
    for (int k = 3; k <= 5; ++k) {
        EXPECT_TRUE(after[k - 3].contains(FrameField(k)));
    }
}

// A 5xx answer is a passing trouble: the same frame again, then the next.
// A 4xx answer is final: the frame is set aside, said once, never retried.
TEST_F(SidsForwarderTest, ServerErrorsAreRetriedAndRejectionsAreNot) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start(port_));
    server.SetStatuses({500, 200, 400, 400, 200});
    auto forwarder = MakeForwarder();
    QSignalSpy problems(forwarder.get(), &SidsForwarder::problem);
    for (int k = 1; k <= 4; ++k) {
        ASSERT_TRUE(forwarder->Enqueue(Frame(k), Time(k)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Idle(); }, 5000));

    const QList<HttpTestServer::Request>& requests = server.Requests();
    ASSERT_EQ(requests.size(), 5);
    const int frameOfRequest[] = {1, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(requests[i].body.contains(FrameField(frameOfRequest[i]))) << i;
    }
    EXPECT_EQ(forwarder->Sent(), 2);
    EXPECT_EQ(forwarder->Rejected(), 2);
    // The 500, then the first rejection, naming the server's answer.
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems[0][0].toString().contains(QStringLiteral("HTTP 500")));
    EXPECT_TRUE(problems[1][0].toString().contains(QStringLiteral("rejected a frame: HTTP 400")));
}

// Ended with frames still waiting: the next start sends them first, and
// frames it has already sent are never sent again.
TEST_F(SidsForwarderTest, OutboxLeftByAnEarlierRunIsSentOnceOnTheNextStart) {
    {
        auto first = MakeForwarder();  // no server: everything waits
        for (int k = 1; k <= 2; ++k) {
            ASSERT_TRUE(first->Enqueue(Frame(k), Time(k)));
        }
        EXPECT_EQ(first->Queued(), 2);
    }
    HttpTestServer server;
    ASSERT_TRUE(server.Start(port_));
    auto second = MakeForwarder();
    EXPECT_EQ(second->Queued(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->Idle(); }, 5000));
    ASSERT_TRUE(second->Enqueue(Frame(1), Time(1)));  // the same frame, the same time
    ASSERT_TRUE(second->Enqueue(Frame(3), Time(3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->Idle(); }, 5000));

    const QList<QByteArray> bodies = server.DeliveredBodies();
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_TRUE(bodies[0].contains(FrameField(1)));
    EXPECT_TRUE(bodies[1].contains(FrameField(2)));
    EXPECT_TRUE(bodies[2].contains(FrameField(3)));
}

// The window and orventa-decode share the user's outbox, but only one of
// them may keep it at a time; the other is told who has it.
TEST_F(SidsForwarderTest, OnlyOneForwarderKeepsAnOutbox) {
    auto first = MakeForwarder();
    SidsStation station;
    station.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_));
    SidsForwarder second(station, dir_.filePath(QStringLiteral("outbox")), QStringLiteral("0.2"));
    const QString refused = second.Start();
    EXPECT_TRUE(refused.contains(QStringLiteral("is in use by"))) << refused.toStdString();
    EXPECT_FALSE(second.Enqueue(Frame(1), Time(1)));
    first.reset();
    SidsForwarder third(station, dir_.filePath(QStringLiteral("outbox")), QStringLiteral("0.2"));
    EXPECT_EQ(third.Start(), QString());
}

}  // namespace
}  // namespace orventa
