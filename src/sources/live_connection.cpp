#include "live_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QTcpSocket>
#include <utility>

namespace orventa {

namespace {

const QString kNoServer = QStringLiteral("no server configured in conf.ini");

QString ClientMessage(const QString& text) {
    return QStringLiteral("TCP client: ") + text;
}

QString DroppedBytesText(qsizetype n) {
    return QString::number(n) + QStringLiteral(" bytes of an unfinished frame were dropped");
}

}  // namespace

QString LiveStateText(LiveState state) {
    switch (state) {
        case LiveState::Closed:
            return QStringLiteral("Closed");
        case LiveState::Open:
            return QStringLiteral("Open");
        case LiveState::Listening:
            return QStringLiteral("Listening");
        case LiveState::ConnectionPending:
            return QStringLiteral("Connection pending");
        case LiveState::ResolvingHost:
            return QStringLiteral("Resolving host");
        case LiveState::HostResolved:
            return QStringLiteral("Host resolved");
        case LiveState::Connecting:
            return QStringLiteral("Connecting");
        case LiveState::Connected:
            return QStringLiteral("Connected");
        case LiveState::PeerClosing:
            return QStringLiteral("Peer is closing the connection");
        case LiveState::Error:
            return QStringLiteral("Error");
    }
    return {};
}

LiveConnection::LiveConnection(QObject* parent) : QObject(parent), socket_(new QTcpSocket(this)) {
    connect(socket_, &QTcpSocket::readyRead, this, &LiveConnection::OnReadyRead);
    connect(socket_, &QTcpSocket::stateChanged, this, &LiveConnection::OnSocketStateChanged);
    connect(socket_, &QTcpSocket::errorOccurred, this, &LiveConnection::OnSocketError);
}

LiveConnection::~LiveConnection() {
    // The socket's last signals must not reach a half-destroyed connection.
    socket_->disconnect(this);
    socket_->abort();
}

void LiveConnection::SetReceiver(Receiver receiver) {
    receiver_ = std::move(receiver);
}

void LiveConnection::SetServer(const QString& host, std::optional<quint16> port,
                               const QString& problem) {
    host_ = host;
    port_ = port;
    serverProblem_ = problem;
}

qintptr LiveConnection::SocketDescriptor() const {
    return socket_->socketDescriptor();
}

// The value of each socket state:
//   UnconnectedState -> 0 Closed; but 9 Error after a socket error, and
//                       8 PeerClosing after the server closed the connection,
//                       until the next Connect() or Disconnect()
//   HostLookupState  -> 4 ResolvingHost
//   ConnectingState  -> 6 Connecting
//   ConnectedState   -> 7 Connected
//   BoundState       -> 1 Open
//   ListeningState   -> 2 Listening
//   ClosingState     -> 8 PeerClosing
// No socket state gives 3 ConnectionPending or 5 HostResolved.
LiveState LiveConnection::State() const {
    switch (socket_->state()) {
        case QAbstractSocket::UnconnectedState:
            if (error_) {
                return LiveState::Error;
            }
            return peerClosed_ ? LiveState::PeerClosing : LiveState::Closed;
        case QAbstractSocket::HostLookupState:
            return LiveState::ResolvingHost;
        case QAbstractSocket::ConnectingState:
            return LiveState::Connecting;
        case QAbstractSocket::ConnectedState:
            return LiveState::Connected;
        case QAbstractSocket::BoundState:
            return LiveState::Open;
        case QAbstractSocket::ListeningState:
            return LiveState::Listening;
        case QAbstractSocket::ClosingState:
            return LiveState::PeerClosing;
    }
    return LiveState::Error;
}

void LiveConnection::Connect() {
    ++attempt_;
    active_ = false;
    endScheduled_ = false;
    error_ = false;
    peerClosed_ = false;
    errorText_.clear();
    socket_->abort();
    if (receiver_.begin) {
        receiver_.begin();
    }

    if (host_.isEmpty() || !port_) {
        error_ = true;
        errorText_ = serverProblem_.isEmpty() ? kNoServer : serverProblem_;
        const QString message = ClientMessage(errorText_);
        emit statusText(message);
        EmitStateIfChanged();
        // Queued, so that a listener may call Connect() again without recursion.
        QMetaObject::invokeMethod(
            this,
            [this, attempt = attempt_, message] {
                if (attempt == attempt_) {
                    emit connectionEnded(message);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    active_ = true;
    socket_->connectToHost(host_, *port_);
    EmitStateIfChanged();
}

void LiveConnection::Disconnect() {
    if (active_ && socket_->bytesAvailable() > 0) {
        OnReadyRead();
    }
    ++attempt_;
    active_ = false;
    endScheduled_ = false;
    error_ = false;
    peerClosed_ = false;
    errorText_.clear();
    socket_->abort();
    if (const qsizetype dropped = EndStream(); dropped > 0) {
        const QString message = QStringLiteral("Connection closed: ") + DroppedBytesText(dropped);
        emit statusText(message);
        emit problemText(message);
    }
    EmitStateIfChanged();
}

void LiveConnection::OnReadyRead() {
    if (!active_) {
        return;
    }
    HandOn(socket_->readAll());
}

void LiveConnection::OnSocketStateChanged(QAbstractSocket::SocketState socketState) {
    if (active_) {
        if (socketState == QAbstractSocket::ConnectedState) {
            EnableKeepAlive();
            emit connected();
        } else if (socketState == QAbstractSocket::UnconnectedState) {
            ScheduleEnd();
        }
    }
    EmitStateIfChanged();
}

// A server that dies without closing the connection (a power cut, a
// pulled cable) sends nothing more; without probes the connection would
// look alive for ever. After a minute of silence the system asks the peer
// every ten seconds, and after three unanswered probes the connection ends
// as an error, which the window shows and orventa-decode answers by
// connecting again.
void LiveConnection::EnableKeepAlive() {
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const auto fd = static_cast<int>(socket_->socketDescriptor());
    const int idleSeconds = kKeepAliveIdleSeconds;
    const int intervalSeconds = 10;
    const int probes = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

void LiveConnection::OnSocketError(QAbstractSocket::SocketError error) {
    if (!active_) {
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError) {
        peerClosed_ = true;
    } else {
        error_ = true;
        errorText_ = socket_->errorString();
    }
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        ScheduleEnd();
    }
    EmitStateIfChanged();
}

// The socket reports the end of a connection by an error and a change of
// state, in an order that depends on the cause; the end is handled once
// both have arrived.
void LiveConnection::ScheduleEnd() {
    if (endScheduled_) {
        return;
    }
    endScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, attempt = attempt_] {
            if (attempt == attempt_) {
                FinishConnection();
            }
        },
        Qt::QueuedConnection);
}

void LiveConnection::FinishConnection() {
    endScheduled_ = false;
    if (!active_) {
        return;
    }
    if (socket_->bytesAvailable() > 0) {
        HandOn(socket_->readAll());
    }
    active_ = false;
    const qsizetype dropped = EndStream();
    QString message;
    if (error_) {
        message = ClientMessage(errorText_);
        if (dropped > 0) {
            message += QStringLiteral("; ") + DroppedBytesText(dropped);
        }
    } else {
        message = peerClosed_ ? QStringLiteral("Connection closed by the server")
                              : QStringLiteral("Connection closed");
        if (dropped > 0) {
            message += QStringLiteral(": ") + DroppedBytesText(dropped);
        }
    }
    emit statusText(message);
    EmitStateIfChanged();
    emit connectionEnded(message);
}

void LiveConnection::HandOn(QByteArrayView bytes) {
    if (receiver_.bytes) {
        receiver_.bytes(bytes);
    }
}

qsizetype LiveConnection::EndStream() {
    return receiver_.end ? receiver_.end() : 0;
}

void LiveConnection::EmitStateIfChanged() {
    const LiveState state = State();
    if (state != lastState_) {
        lastState_ = state;
        emit stateChanged(state);
    }
}

}  // namespace orventa
