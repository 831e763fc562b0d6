// The connection on its own, against a server of the test's own on
// 127.0.0.1: the order in which its receiver, its states and its texts are
// heard of, from Connect() to the end of the connection.

#include "sources/live_connection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include "support/wait_for.h"

namespace orventa {
namespace {

using testing::WaitFor;

constexpr int kWaitMs = 10000;  // only an upper bound: every wait ends at its condition

enum class Server {
    None,                  // no server configured
    Refuses,               // nothing listens on the port
    ClosesAfterBytes,      // sends three bytes, then closes
    DisconnectAfterBytes,  // sends three bytes, then the client closes
};

struct EventCase {
    const char* name;
    Server server;
    // "%error%" stands for the socket's error text.
    QStringList events;
};

class LiveConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // A receiver that holds every byte it gets as an unfinished frame.
        connection.SetReceiver({
            .begin =
                [this] {
                    events << QStringLiteral("begin");
                    received.clear();
                },
            .bytes =
                [this](QByteArrayView bytes) {
                    if (events.isEmpty() || events.last() != QStringLiteral("bytes")) {
                        events << QStringLiteral("bytes");  // however many reads
                    }
                    received.append(bytes);
                },
            .end =
                [this] {
                    events << QStringLiteral("end");
                    return received.size();
                },
        });
        QObject::connect(&connection, &LiveConnection::stateChanged, [this](LiveState state) {
            events << QStringLiteral("state ") + LiveStateText(state);
        });
        QObject::connect(&connection, &LiveConnection::connected,
                         [this] { events << QStringLiteral("connected"); });
        QObject::connect(&connection, &LiveConnection::statusText, [this](const QString& text) {
            events << QStringLiteral("status ") + text;
        });
        QObject::connect(&connection, &LiveConnection::problemText, [this](const QString& text) {
            events << QStringLiteral("problem ") + text;
        });
        QObject::connect(
            &connection, &LiveConnection::connectionEnded,
            [this](const QString& reason) { events << QStringLiteral("ended ") + reason; });
    }

    bool Ended() const {
        return !events.isEmpty() && events.last().startsWith(QStringLiteral("ended "));
    }

    // Connects, accepts, and sends three bytes that the receiver gets.
    QTcpSocket* ConnectAndSend() {
        connection.Connect();
        if (!WaitFor([this] { return server.hasPendingConnections(); }, kWaitMs)) {
            return nullptr;
        }
        QTcpSocket* peer = server.nextPendingConnection();
        if (!WaitFor([this] { return connection.State() == LiveState::Connected; }, kWaitMs)) {
            return nullptr;
        }
        peer->write("abc");
        peer->flush();
        return WaitFor([this] { return received == "abc"; }, kWaitMs) ? peer : nullptr;
    }

    QTcpServer server;
    LiveConnection connection;
    QStringList events;
    QByteArray received;
};

TEST_F(LiveConnectionTest, ReceiverStatesAndTextsComeInTheirOrder) {
    const QString dropped = QStringLiteral("3 bytes of an unfinished frame were dropped");
    const QString noServer = QStringLiteral("TCP client: no server configured in conf.ini");
    const QString closedByServer = QStringLiteral("Connection closed by the server: ") + dropped;
    const QString closed = QStringLiteral("Connection closed: ") + dropped;
    const EventCase cases[] = {
        {"no server: said at once, ended after",
         Server::None,
         {"begin", "status " + noServer, "state Error", "ended " + noServer}},
        // The socket says it is unconnected before it says why.
        {"refused",
         Server::Refuses,
         {"begin", "state Resolving host", "state Connecting", "state Closed", "state Error", "end",
          "status TCP client: %error%", "ended TCP client: %error%"}},
        {"closed by the server: the bytes held are counted in the end's text",
         Server::ClosesAfterBytes,
         {"begin", "state Resolving host", "state Connecting", "connected", "state Connected",
          "bytes", "state Peer is closing the connection", "end", "status " + closedByServer,
          "ended " + closedByServer}},
        {"closed by Disconnect(): closed at once, the bytes held a problem, no connectionEnded",
         Server::DisconnectAfterBytes,
         {"begin", "state Resolving host", "state Connecting", "connected", "state Connected",
          "bytes", "state Closed", "end", "status " + closed, "problem " + closed}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        received.clear();
        QTcpServer refusing;
        switch (c.server) {
            case Server::None:
                connection.SetServer(QString(), 8001);
                connection.Connect();
                ASSERT_TRUE(WaitFor([this] { return Ended(); }, kWaitMs));
                break;
            case Server::Refuses: {
                ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost));
                const quint16 port = refusing.serverPort();
                refusing.close();
                connection.SetServer(QStringLiteral("127.0.0.1"), port);
                connection.Connect();
                ASSERT_TRUE(WaitFor([this] { return Ended(); }, kWaitMs));
                break;
            }
            case Server::ClosesAfterBytes: {
                connection.SetServer(QStringLiteral("127.0.0.1"), server.serverPort());
                QTcpSocket* peer = ConnectAndSend();
                ASSERT_NE(peer, nullptr);
                peer->disconnectFromHost();
                ASSERT_TRUE(WaitFor([this] { return Ended(); }, kWaitMs));
                break;
            }
            case Server::DisconnectAfterBytes:
                connection.SetServer(QStringLiteral("127.0.0.1"), server.serverPort());
                ASSERT_NE(ConnectAndSend(), nullptr);
                connection.Disconnect();
                QCoreApplication::processEvents();  // nothing is left to come
                break;
        }

        QStringList expected = c.events;
        if (c.server == Server::Refuses) {
            EXPECT_FALSE(connection.ErrorText().isEmpty());
            expected.replaceInStrings(QStringLiteral("%error%"), connection.ErrorText());
        }
        // One event a line, so that a difference reads as text.
        EXPECT_EQ(events.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    }
}

}  // namespace
}  // namespace orventa
