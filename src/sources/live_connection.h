#pragma once

#include <QAbstractSocket>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QTcpSocket;

namespace orventa {

// The state of the connection as the window shows it, numbered as Label2's
// texts and Shape10's colours are.
enum class LiveState : int {
    Closed = 0,
    Open = 1,
    Listening = 2,
    ConnectionPending = 3,
    ResolvingHost = 4,
    HostResolved = 5,
    Connecting = 6,
    Connected = 7,
    PeerClosing = 8,
    Error = 9,
};

// "Closed", "Open", ..., "Error".
QString LiveStateText(LiveState state);

// Seconds of silence after which the connection's peer is probed.
inline constexpr int kKeepAliveIdleSeconds = 60;

// The TCP connection to the KISS server: opens and closes it, maps the
// socket's states to LiveState, keeps a silent peer probed, and says how
// each connection ended. The bytes it receives go to its Receiver as they
// come; what they mean is the receiver's business. It never reconnects on
// its own.
class LiveConnection : public QObject {
    Q_OBJECT

  public:
    // Where the bytes of each connection go; a function left unset is skipped.
    struct Receiver {
        // A new connection starts (Connect()): what is held from the last one
        // goes without a word.
        std::function<void()> begin;
        // Bytes as they came from the server, in order.
        std::function<void(QByteArrayView)> bytes;
        // The connection ended, or Disconnect() closed it: returns how many
        // bytes of an unfinished frame the receiver held and drops, which
        // the text of the end counts.
        std::function<qsizetype()> end;
    };

    explicit LiveConnection(QObject* parent = nullptr);
    ~LiveConnection() override;

    void SetReceiver(Receiver receiver);

    // The server of the next Connect(); an empty host or no port: none,
    // and problem (when given) says why.
    void SetServer(const QString& host, std::optional<quint16> port,
                   const QString& problem = QString());

    // Opens the connection and returns at once; an open connection is closed
    // first. Without a server, the state becomes Error and statusText() says
    // why. connected() or connectionEnded() follows.
    void Connect();
    // Closes at once (state Closed); bytes already received are handed on
    // first. Emits no connectionEnded().
    void Disconnect();

    // QAbstractSocket's state as a LiveState; see State() in the .cpp file.
    LiveState State() const;
    // Why the state is Error; empty otherwise.
    const QString& ErrorText() const { return errorText_; }
    // The connection's socket, -1 when there is none.
    qintptr SocketDescriptor() const;

  signals:
    void stateChanged(orventa::LiveState state);
    void connected();
    // The attempt of Connect() failed, or its connection ended by the
    // server's or the network's doing; reason is the status line's text,
    // which statusText() has given just before.
    void connectionEnded(const QString& reason);
    // Every text the connection has for the status line: no server, how
    // the connection ended, bytes that Disconnect() dropped.
    void statusText(const QString& text);
    // Follows statusText() with the same text when that text is a fault
    // said on its own (bytes that Disconnect() dropped); the reasons a
    // connection ends come with connectionEnded().
    void problemText(const QString& text);

  private:
    void OnReadyRead();
    void OnSocketStateChanged(QAbstractSocket::SocketState socketState);
    void OnSocketError(QAbstractSocket::SocketError error);
    void EnableKeepAlive();
    void ScheduleEnd();
    void FinishConnection();
    void HandOn(QByteArrayView bytes);
    qsizetype EndStream();
    void EmitStateIfChanged();

    QTcpSocket* socket_;
    Receiver receiver_;
    QString host_;
    std::optional<quint16> port_;
    QString serverProblem_;

    quint64 attempt_ = 0;  // each Connect() and Disconnect() starts a new one
    bool active_ = false;  // the attempt has not ended yet
    bool endScheduled_ = false;
    bool error_ = false;
    bool peerClosed_ = false;
    QString errorText_;
    LiveState lastState_ = LiveState::Closed;
};

}  // namespace orventa
