// The window's side of the live client: Check5, Label2, Shape10, Timer1.

#include "sources/live_client_controls.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

#include "live_client_fixture.h"
#include "support/frames.h"

namespace orventa {
namespace {

using testing::FileBytes;
using testing::KissDataFrame;
using testing::LiveClient;
using testing::LogRecord;
using testing::PatternBeacon;
using testing::WaitFor;

// Adds the window's controls to the base fixture. As a member of the derived class, controls is
// built after the client and window that it is given, and destroyed before them. SetUp runs later
// still, so the controls already exist when the server's address is set.
class LiveClientWindow : public LiveClient {
  protected:
    // Runs the timer's handler by hand, so a test can check the label and lamp without waiting out
    // the timer's interval.
    void Tick() { controls.Timer1Tick(); }

    LiveClientControls controls{client, window};
};

TEST_F(LiveClientWindow, ConnectedServerGivesGreenAndClearingTheBoxGreyAtOnce) {
    // The timer already runs before the first click; the checks below show that clearing the box
    // stops it.
    EXPECT_TRUE(controls.Timer1().isActive());
    controls.Check5Click(true);
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);

    // Accept has waited for the Connected state, so a single tick is enough to show it.
    Tick();
    EXPECT_EQ(window.label2, QStringLiteral("Connected"));
    EXPECT_EQ(window.shape10Color, 0x00FF00u);
    EXPECT_TRUE(controls.Timer1().isActive());

    // One whole beacon, then the start of a second frame. The literal is split because a, b and c
    // are hex digits and would be read as part of \x00; the length 5 is given because a zero byte
    // would otherwise end the string.
    Send(peer, KissDataFrame(PatternBeacon(1)) + QByteArray("\xC0\x00"
                                                            "abc",
                                                            5));
    // The opening C0 is not counted: 00, a, b and c make 4. Waiting for them ensures that they
    // have arrived before the box is cleared, as the message below names their number.
    ASSERT_TRUE(WaitFor([&] { return client.UnfinishedFrameBytes() == 4; }));
    QSignalSpy problems(&client, &LiveKissClient::problemShown);
    controls.Check5Click(false);

    // No Tick comes between the click and these checks, so the click itself has to update the
    // window.
    EXPECT_EQ(window.label2, QStringLiteral("Closed"));
    EXPECT_EQ(window.shape10Color, 0xC0C0C0u);
    EXPECT_EQ(client.State(), LiveState::Closed);
    EXPECT_FALSE(controls.Timer1().isActive());
    const QString dropped =
        QStringLiteral("Connection closed: 4 bytes of an unfinished frame were dropped");
    EXPECT_EQ(window.statusText, dropped);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.at(0).at(0).toString(), dropped);
    // The beacon completed before the close stays counted; just the unfinished bytes are lost.
    EXPECT_EQ(store.RecordCount, 1);
    EXPECT_TRUE(WaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(window.messageBoxes.isEmpty());
}

TEST_F(LiveClientWindow, ServerClosingMidFrameGivesYellowCountsTheDroppedBytesAndReconnects) {
    QSignalSpy ended(&client, &LiveKissClient::connectionEnded);
    // What the window shows as the connection ends, before the wait can
    // pass on a busy machine.
    QString label;
    QString toolTip;
    std::uint32_t color = 0;
    // Connected without a receiver object, the lambda runs inside the emit and so reads the window
    // as it stands when the wait is announced.
    QObject::connect(&controls.Reconnector(), &LiveReconnector::waiting, [&] {
        if (!label.isEmpty()) {
            return;  // the first wait's
        }
        label = window.label2;
        toolTip = window.shape10ToolTip;
        color = window.shape10Color;
    });
    controls.Check5Click(true);
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    const QByteArray beacon = KissDataFrame(PatternBeacon(2));
    // 58 bytes are sent, but the message says 57, since the opening C0 is not counted: 1 command
    // byte and 56 of data.
    const QByteArray unfinished =
        QByteArray(1, '\xC0') + QByteArray(1, '\x00') + QByteArray(56, 'u');

    Send(peer, beacon + unfinished);
    // disconnectFromHost writes out pending data before it closes, so the beacon and the
    // unfinished bytes still go out ahead of the close.
    peer->disconnectFromHost();
    const QString expected = QStringLiteral(
        "Connection closed by the server: 57 bytes of an unfinished frame were dropped");
    ASSERT_TRUE(WaitFor([&] { return window.statusText == expected; }))
        << window.statusText.toStdString();

    EXPECT_EQ(store.RecordCount, 1);
    // The log ends with the beacon: the 57 dropped bytes are not written to it.
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-03"))), LogRecord(Reading(0)) + beacon);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.at(0).at(0).toString(), expected);
    // The box stays ticked: the lamp shows why, Label2 when it connects
    // again (at once after a connection that delivered a frame), the lamp's
    // tooltip the reason and the last frame.
    EXPECT_EQ(label, QStringLiteral("Reconnecting in 1 s"));
    // Yellow stands for a close by the server; an attempt that fails gives red, as in the
    // refused-port test.
    EXPECT_EQ(color, 0xFFFF00u);
    // Just the beginning is compared, as this test does not fix what follows "last frame ".
    EXPECT_TRUE(toolTip.startsWith("TCP client: Peer is closing the connection (" + expected +
                                   "); reconnecting in 1 s; last frame "))
        << toolTip.toStdString();
    EXPECT_TRUE(controls.Timer1().isActive());
    // No click came in between, so this second connection is the reconnector's work.
    QTcpSocket* again = Accept();
    ASSERT_NE(again, nullptr);
    Tick();
    EXPECT_EQ(window.label2, QStringLiteral("Connected"));

    // Cleared, it stays closed: no attempt after the server's next close.
    again->disconnectFromHost();
    // The end is awaited before the box is cleared, so that it is the server that closed this
    // connection and not the click.
    ASSERT_TRUE(WaitFor([&] { return ended.size() == 2; }));
    controls.Check5Click(false);
    EXPECT_EQ(window.label2, QStringLiteral("Closed"));
    EXPECT_EQ(window.shape10Color, 0xC0C0C0u);
    EXPECT_FALSE(server.waitForNewConnection(2500));
}

TEST_F(LiveClientWindow, RefusedPortGivesRedWithTheReasonAndAttemptsGoOn) {
    // Listening without a port number gets a free one from the system. Once closed, nothing
    // listens there, so a connection to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    client.SetServer(QStringLiteral("127.0.0.1"), closedPort);
    QSignalSpy ended(&client, &LiveKissClient::connectionEnded);
    QSignalSpy waits(&controls.Reconnector(), &LiveReconnector::waiting);
    QString label;
    QString toolTip;
    std::uint32_t color = 0;
    QObject::connect(&controls.Reconnector(), &LiveReconnector::waiting, [&] {
        if (!label.isEmpty()) {
            return;  // the first wait's
        }
        label = window.label2;
        toolTip = window.shape10ToolTip;
        color = window.shape10Color;
    });

    controls.Check5Click(true);
    ASSERT_TRUE(WaitFor([&] { return ended.size() == 1; }));

    ASSERT_EQ(waits.size(), 1);
    // The second argument is the length of the wait in seconds, the same 1 that the label shows.
    EXPECT_EQ(waits.at(0).at(1).toInt(), 1);
    EXPECT_EQ(label, QStringLiteral("Reconnecting in 1 s"));
    EXPECT_EQ(color, 0xFF0000u);
    EXPECT_EQ(toolTip,
              QStringLiteral("TCP client: Error (TCP client: %1); reconnecting in 1 s; no frame "
                             "received yet")
                  .arg(client.ErrorText()));
    // The texts compared here are built from ErrorText, so an empty one would match them
    // unnoticed.
    EXPECT_FALSE(client.ErrorText().isEmpty());
    EXPECT_EQ(window.statusText, QStringLiteral("TCP client: ") + client.ErrorText());
    EXPECT_EQ(ended.at(0).at(0).toString(), window.statusText);
    EXPECT_TRUE(window.messageBoxes.isEmpty());

    // Attempts go on while the box is ticked, each wait twice the last.
    ASSERT_TRUE(WaitFor([&] { return waits.size() == 2; }));
    EXPECT_EQ(waits.at(1).at(1).toInt(), 2);
    // One end for each wait: the second attempt was made and failed as well.
    EXPECT_EQ(ended.size(), 2);

    // The box is still ticked and the 2 s wait has just been announced when the address changes to
    // the fixture's listening server.
    client.SetServer(QStringLiteral("127.0.0.1"), server.serverPort());
    controls.Check5Click(true);  // a new click connects at once
    ASSERT_NE(Accept(), nullptr);
    Tick();
    EXPECT_EQ(window.label2, QStringLiteral("Connected"));
    // A connection that succeeds clears the reason left by the failed attempts.
    EXPECT_EQ(client.ErrorText(), QString());
}

TEST(AgoTextTest, SaysHowLongAgoInTheLargestUnitThatReadsWell) {
    // The cases sit on both sides of each limit. A unit is kept until two of the next one are
    // full, and fractions are cut off: 119'999 ms is 119 s, 120'000 ms is 2 min, and 172'800'000
    // ms is 48 h, so 2 days.
    const std::pair<qint64, const char*> cases[] = {
        {0, "just now"},          {999, "just now"},         {1000, "1 s ago"},
        {119'999, "119 s ago"},   {120'000, "2 min ago"},    {7'199'999, "119 min ago"},
        {7'200'000, "2 h ago"},   {172'799'999, "47 h ago"}, {172'800'000, "2 days ago"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(AgoText(ms), QString::fromLatin1(text)) << ms;
    }
}

// host, port and problem go to SetServer unchanged; status is the complete status line expected
// after the click.
struct NoServerCase {
    const char* name;
    QString host;
    std::optional<quint16> port;
    // Where this is empty the status gives the general text; otherwise it gives this reason after
    // "TCP client: ".
    QString problem;
    QString status;
};

TEST_F(LiveClientWindow, NoServerConfiguredGivesRedWithTheReason) {
    // Either half missing is enough: the first case has a port but no host, the second a host but
    // no port. The third differs from the second in its problem text alone.
    const NoServerCase cases[] = {
        {"no host", QString(), 8001, {}, "TCP client: no server configured in conf.ini"},
        {"no port",
         QStringLiteral("127.0.0.1"),
         std::nullopt,
         {},
         "TCP client: no server configured in conf.ini"},
        {"port that is not a port", QStringLiteral("127.0.0.1"), std::nullopt,
         "TCP_PORT \"80x\" is not a port number 1-65535",
         "TCP client: TCP_PORT \"80x\" is not a port number 1-65535"},
    };
    for (const NoServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two cases expect the same text, so one left over from the first would hide a
        // missing message in the second.
        window.statusText.clear();
        client.SetServer(c.host, c.port, c.problem);
        QSignalSpy ended(&client, &LiveKissClient::connectionEnded);

        controls.Check5Click(true);

        EXPECT_EQ(window.label2, QStringLiteral("Error"));
        EXPECT_EQ(window.shape10Color, 0xFF0000u);
        EXPECT_EQ(window.statusText, c.status);
        // The window is checked straight after the click, but the signal is awaited, so it may
        // also come later.
        EXPECT_TRUE(WaitFor([&] { return ended.size() == 1; }));
        EXPECT_TRUE(window.messageBoxes.isEmpty());
        // SetUp had given the client this server's address; a connection here would mean that the
        // old address was still in use.
        EXPECT_FALSE(server.hasPendingConnections());
    }
}

}  // namespace
}  // namespace orventa
