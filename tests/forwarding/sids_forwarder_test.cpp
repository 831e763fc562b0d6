#include "forwarding/sids_forwarder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "support/file_size_limit.h"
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

    QUrl Url(quint16 port) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(port));
    }

    // A forwarder on the test's outbox, to the test's port and any others.
    std::unique_ptr<SidsForwarder> MakeForwarder(const QList<quint16>& morePorts = {},
                                                 bool start = true) {
        SidsStation station;
        station.url = Url(port_);
        for (const quint16 port : morePorts) {
            station.moreUrls << Url(port);
        }
        station.callsign = QStringLiteral("DL1ABC");
        station.latitude = 52.52;
        station.longitude = -13.405;
        station.noradId = 99999;
        auto forwarder = std::make_unique<SidsForwarder>(station, OutboxPath(), QStringLiteral("0.2"));
        forwarder->SetRetryDelays(20, 80);
        forwarder->SetRequestTimeout(2000);
        forwarder->SetPollInterval(50);
        if (start) {
            EXPECT_EQ(forwarder->Start(), QString());
        }
        return forwarder;
    }

    QString OutboxPath() const { return dir_.filePath(QStringLiteral("outbox")); }
    QByteArray Outbox() const {
        QFile file(OutboxPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WriteOutbox(const QByteArray& bytes) const {
        QFile file(OutboxPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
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

// 429, 503 and 408 are passing troubles: after the wait the server asks
// for (Retry-After), else after the growing delay; then the frame goes.
TEST_F(SidsForwarderTest, BusyServersAreWaitedForAsTheyAsk) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start(port_));
    server.SetAnswers({{429, {{"Retry-After", "1"}}},
                       {429, {}},
                       {503, {}},
                       {408, {}},
                       {503, {{"Retry-After", "0"}}},
                       {200, {}}});
    auto forwarder = MakeForwarder();
    QSignalSpy retries(forwarder.get(), &SidsForwarder::retryScheduled);
    ASSERT_TRUE(forwarder->Enqueue(Frame(1), Time(1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Idle(); }, 10000));

    QList<int> delays;
    for (const QList<QVariant>& retry : retries) {
        delays << retry[0].toInt();
    }
    // The server's 1 s; the growing 20, 40 and 80 ms; the server's 0 s.
    EXPECT_EQ(delays, (QList<int>{1000, 20, 40, 80, 0}));
    ASSERT_EQ(server.Requests().size(), 6);
    EXPECT_EQ(server.DeliveredBodies().size(), 1);
    EXPECT_EQ(forwarder->Sent(), 1);
    EXPECT_EQ(forwarder->Rejected(), 0);
}

// A redirection is never followed (the frame would go where SIDS_URL does
// not say): a failure that names where the server points, retried.
TEST_F(SidsForwarderTest, RedirectionsAreNotFollowedAndTheirTargetIsNamed) {
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.path()));
        HttpTestServer server;
        ASSERT_TRUE(server.Start(port_));
        const QByteArray elsewhere = "http://127.0.0.1:" + QByteArray::number(port_) + "/elsewhere/";
        server.SetAnswers({{status, {{"Location", elsewhere}}}, {200, {}}});
        auto forwarder = MakeForwarder();
        QSignalSpy problems(forwarder.get(), &SidsForwarder::problem);
        ASSERT_TRUE(forwarder->Enqueue(Frame(1), Time(1)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Idle(); }, 5000));

        ASSERT_EQ(server.Requests().size(), 2);
        for (const HttpTestServer::Request& request : server.Requests()) {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.path, "/api/telemetry/");
        }
        ASSERT_EQ(problems.size(), 1);
        const QString text = problems[0][0].toString();
        EXPECT_TRUE(text.contains(QStringLiteral("HTTP %1").arg(status))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("the server points to ") + elsewhere))
            << text.toStdString();
        EXPECT_EQ(forwarder->Sent(), 1);
    }
}

// Two servers, one of them down: the other gets every frame in order at
// once; the one that was down gets them all once it is up.
TEST_F(SidsForwarderTest, AServerThatIsDownHoldsUpNoneOfTheOthers) {
    HttpTestServer up;
    ASSERT_TRUE(up.Start());
    const quint16 downPort = port_;
    port_ = up.serverPort();
    auto forwarder = MakeForwarder({downPort});
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(forwarder->Enqueue(Frame(k), Time(k)));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return forwarder->Servers()[0].queued == 0 && !forwarder->Servers()[0].inFlight; },
        5000));
    EXPECT_EQ(up.DeliveredBodies().size(), 3);
    EXPECT_TRUE(forwarder->Failing());
    EXPECT_EQ(forwarder->Queued(), 3);  // the other still waits for them
    EXPECT_TRUE(forwarder->CountsText().contains(QStringLiteral("3 sent, 0 queued")));
    EXPECT_TRUE(forwarder->CountsText().contains(QStringLiteral("0 sent, 3 queued")));

    HttpTestServer later;
    ASSERT_TRUE(later.Start(downPort));
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Idle(); }, 5000));
    for (const HttpTestServer* server : {&up, &later}) {
        const QList<QByteArray> bodies = server->DeliveredBodies();
        ASSERT_EQ(bodies.size(), 3);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_TRUE(bodies[k - 1].contains(FrameField(k)));
        }
    }
    EXPECT_EQ(up.Requests().size(), 3);
    EXPECT_EQ(forwarder->Sent(), 6);
}

// Rejected frames keep their bytes, time, server and answer across a
// restart; put back, they are sent again.
TEST_F(SidsForwarderTest, RejectedFramesSurviveARestartAndGoOutAgainWhenPutBack) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start(port_));
    server.SetStatuses({422});
    {
        auto first = MakeForwarder();
        ASSERT_TRUE(first->Enqueue(Frame(1), Time(1)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->Idle(); }, 5000));
        EXPECT_EQ(first->Rejected(), 1);
    }
    auto second = MakeForwarder();
    EXPECT_EQ(second->Rejected(), 1);
    EXPECT_TRUE(second->CountsText().endsWith(
        QStringLiteral("last rejection: 127.0.0.1:%1: HTTP 422 Failed (answer 422)").arg(port_)))
        << second->CountsText().toStdString();
    ASSERT_TRUE(second->Enqueue(Frame(1), Time(1)));  // known: not queued again
    QTest::qWait(100);
    EXPECT_EQ(server.Requests().size(), 1);

    EXPECT_EQ(second->RetryRejected(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->Idle(); }, 5000));
    ASSERT_EQ(server.Requests().size(), 2);
    EXPECT_EQ(server.Requests()[1].body, server.Requests()[0].body);
    EXPECT_EQ(second->Sent(), 1);
    EXPECT_EQ(second->Rejected(), 0);
}

// Damage in the middle of the outbox: said once, with a copy kept; the
// frame queued before it is set aside (its delivery may be what was lost),
// the one after it goes. A cut last line is said, and sets nothing aside.
TEST_F(SidsForwarderTest, ADamagedOutboxIsSaidAndNothingInItIsSentTwice) {
    // Frames C0FFEE and 0102 (see the outbox's tests).
    const QByteArray q1 = "Q 9ee0ccf824ee20051b543426de35d414 2021-02-03T09:00:00.250Z C0FFEE*F3FD165C\n";
    const QByteArray q2 = "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00:10.500Z 0102*A67C2E67\n";
    struct Row {
        const char* name;
        QByteArray journal;
        const char* said;
        QList<QByteArray> sent;
        qint64 setAside;
    };
    const Row table[] = {
        {"a zeroed block", q1 + QByteArray(50, '\0') + "\n" + q2, "holds 1 damaged entries",
         {"frame=0102"}, 1},
        {"a cut last line", q1 + q2.first(40), "ended in an entry cut short", {"frame=C0FFEE"}, 0},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.path()));
        WriteOutbox(row.journal);
        HttpTestServer server;
        ASSERT_TRUE(server.Start(port_));
        auto forwarder = MakeForwarder({}, false);
        QSignalSpy problems(forwarder.get(), &SidsForwarder::problem);
        ASSERT_EQ(forwarder->Start(), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Idle() && problems.size() >= 1; }, 5000));
        ASSERT_EQ(problems.size(), 1);
        const QString text = problems[0][0].toString();
        EXPECT_TRUE(text.contains(OutboxPath() + u' ' + QString::fromLatin1(row.said)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("a copy is kept as ") + OutboxPath() +
                                  QStringLiteral(".damaged-")))
            << text.toStdString();
        const QList<QByteArray> bodies = server.DeliveredBodies();
        ASSERT_EQ(bodies.size(), row.sent.size());
        for (qsizetype i = 0; i < bodies.size(); ++i) {
            EXPECT_TRUE(bodies[i].contains(row.sent[i]));
        }
        EXPECT_EQ(forwarder->Rejected(), row.setAside);
    }
}

TEST_F(SidsForwarderTest, AnOutboxThatIsASymbolicLinkIsRefused) {
    WriteOutbox({});
    const QString link = dir_.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(OutboxPath(), link));
    SidsStation station;
    station.url = Url(port_);
    SidsForwarder forwarder(station, link, QStringLiteral("0.2"));
    EXPECT_EQ(forwarder.Start(),
              link + QStringLiteral(" is a symbolic link, and a journal is never opened through one"));
    EXPECT_FALSE(forwarder.Enqueue(Frame(1), Time(1)));
}

// Two programs on one outbox (two forwarders here: each lock belongs to its
// own open file): both queue, one sends, and every frame goes once; when
// the sender ends, the other takes over.
TEST_F(SidsForwarderTest, ProgramsSharingAnOutboxSendEachFrameOnceAndHandOver) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start(port_));
    auto window = MakeForwarder();
    auto logger = MakeForwarder();
    EXPECT_TRUE(window->Sends());
    EXPECT_FALSE(logger->Sends());
    EXPECT_TRUE(logger->CountsText().contains(QStringLiteral("; sent by ")));
    ASSERT_TRUE(window->Enqueue(Frame(1), Time(1)));
    ASSERT_TRUE(logger->Enqueue(Frame(1), Time(1)));  // known already
    ASSERT_TRUE(logger->Enqueue(Frame(2), Time(2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.DeliveredBodies().size() == 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logger->Idle() && window->Idle(); }, 5000));
    EXPECT_EQ(logger->Sent(), 2);  // it reads what the sender notes

    window.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logger->Sends(); }, 5000));
    ASSERT_TRUE(logger->Enqueue(Frame(3), Time(3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logger->Idle(); }, 5000));
    const QList<QByteArray> bodies = server.DeliveredBodies();
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(server.Requests().size(), 3);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_TRUE(bodies[k - 1].contains(FrameField(k)));
    }
}

// The outbox's file may grow no further (a full disk), here for this
// process while the guard lives.
class FullDisk {
  public:
    explicit FullDisk(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit tight{limit, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FullDisk() { Free(); }
    void Free() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

  private:
    rlimit saved_{};
};

// A frame the outbox cannot take is kept in memory and forwarded all the
// same, and written when space returns; Enqueue says it is not safe.
TEST_F(SidsForwarderTest, AFrameTheFullOutboxCannotTakeIsStillForwardedOnceAndWrittenLater) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start(port_));
    auto forwarder = MakeForwarder();
    QSignalSpy problems(forwarder.get(), &SidsForwarder::problem);
    QSignalSpy recoveries(forwarder.get(), &SidsForwarder::recovered);
    {
        FullDisk full(0);
        EXPECT_FALSE(forwarder->Enqueue(Frame(1), Time(1)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Idle(); }, 5000));
        EXPECT_GT(forwarder->Unwritten(), 0);
        EXPECT_TRUE(forwarder->CountsText().contains(QStringLiteral("1 frames only in memory")));
        EXPECT_FALSE(forwarder->Enqueue(Frame(1), Time(1)));  // still only in memory
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Unwritten() == 0; }, 5000));
    EXPECT_EQ(server.Requests().size(), 1);
    ASSERT_GE(problems.size(), 1);
    EXPECT_TRUE(problems[0][0].toString().contains(testing::FileTooLargeText()));
    ASSERT_EQ(recoveries.size(), 1);
    EXPECT_TRUE(recoveries[0][0].toString().contains(QStringLiteral("can be written again")));
    forwarder.reset();
    // The frame and its delivery are in the outbox now: never sent again.
    auto next = MakeForwarder();
    EXPECT_EQ(next->Sent(), 1);
    EXPECT_TRUE(next->Enqueue(Frame(1), Time(1)));
    QTest::qWait(100);
    EXPECT_EQ(server.Requests().size(), 1);
}

// A frame the server took whose delivery cannot be noted is not posted
// again, in this run, while the note waits for space.
TEST_F(SidsForwarderTest, ADeliveryThatCannotBeNotedIsNotPostedAgain) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start(port_));
    auto forwarder = MakeForwarder();
    ASSERT_TRUE(forwarder->Enqueue(Frame(1), Time(1)));
    FullDisk full(static_cast<rlim_t>(Outbox().size()));  // before the answer arrives
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Idle(); }, 5000));
    EXPECT_EQ(forwarder->Unwritten(), 1);
    EXPECT_TRUE(forwarder->Enqueue(Frame(1), Time(1)));  // known, and safe
    ASSERT_TRUE(forwarder->Enqueue(Frame(2), Time(2)) == false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.DeliveredBodies().size() == 2; }, 5000));
    QTest::qWait(200);  // a few polls
    EXPECT_EQ(server.Requests().size(), 2);
    full.Free();
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder->Unwritten() == 0; }, 5000));
    EXPECT_EQ(Outbox().count("\nD "), 2);
}

}  // namespace
}  // namespace orventa
