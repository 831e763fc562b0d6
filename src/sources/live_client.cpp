#include "live_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QTcpSocket>
#include <cstdint>
#include <span>
#include <utility>

#include "decoding/beacon_decoder.h"
#include "decoding/channel_selection.h"
#include "decoding/main_window_elements.h"
#include "decoding/number_text.h"
#include "decoding/record_view.h"
#include "kiss_framing.h"
#include "timeutil/utc_clock.h"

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

LiveKissClient::LiveKissClient(RecordStore& store, MainWindowElements& window,
                               const QString& logFolder, QObject* parent)
    : QObject(parent),
      store_(store),
      window_(window),
      socket_(new QTcpSocket(this)),
      log_(logFolder, UserLogFolder()),
      clock_(UtcNowText) {
    connect(socket_, &QTcpSocket::readyRead, this, &LiveKissClient::OnReadyRead);
    connect(socket_, &QTcpSocket::stateChanged, this, &LiveKissClient::OnSocketStateChanged);
    connect(socket_, &QTcpSocket::errorOccurred, this, &LiveKissClient::OnSocketError);
}

LiveKissClient::~LiveKissClient() {
    // The socket's last signals must not reach a half-destroyed client.
    socket_->disconnect(this);
    socket_->abort();
}

void LiveKissClient::SetServer(const QString& host, std::optional<quint16> port,
                               const QString& problem) {
    host_ = host;
    port_ = port;
    serverProblem_ = problem;
}

void LiveKissClient::SetLogFolder(const QString& folder) {
    log_.SetFolder(folder);
}

void LiveKissClient::SetFallbackLogFolder(const QString& folder) {
    log_.SetFallbackFolder(folder);
}

QString LiveKissClient::PrepareLogFolder() {
    return log_.PrepareFolder();
}

qintptr LiveKissClient::SocketDescriptor() const {
    return socket_->socketDescriptor();
}

void LiveKissClient::SetClock(Clock clock) {
    clock_ = std::move(clock);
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
LiveState LiveKissClient::State() const {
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

void LiveKissClient::Connect() {
    ++attempt_;
    active_ = false;
    endScheduled_ = false;
    error_ = false;
    peerClosed_ = false;
    errorText_.clear();
    socket_->abort();
    splitter_.Reset();
    store_.StoreFullReported = false;

    if (host_.isEmpty() || !port_) {
        error_ = true;
        errorText_ = serverProblem_.isEmpty() ? kNoServer : serverProblem_;
        const QString message = ClientMessage(errorText_);
        Status(message);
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

void LiveKissClient::Disconnect() {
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
    if (const qsizetype dropped = splitter_.Reset(); dropped > 0) {
        Problem(QStringLiteral("Connection closed: ") + DroppedBytesText(dropped));
    }
    EmitStateIfChanged();
}

void LiveKissClient::OnReadyRead() {
    if (!active_) {
        return;
    }
    HandleBytes(socket_->readAll());
}

void LiveKissClient::OnSocketStateChanged(QAbstractSocket::SocketState socketState) {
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
void LiveKissClient::EnableKeepAlive() {
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const auto fd = static_cast<int>(socket_->socketDescriptor());
    const int idleSeconds = kKeepAliveIdleSeconds;
    const int intervalSeconds = 10;
    const int probes = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

void LiveKissClient::OnSocketError(QAbstractSocket::SocketError error) {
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
void LiveKissClient::ScheduleEnd() {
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

void LiveKissClient::FinishConnection() {
    endScheduled_ = false;
    if (!active_) {
        return;
    }
    if (socket_->bytesAvailable() > 0) {
        HandleBytes(socket_->readAll());
    }
    active_ = false;
    const qsizetype dropped = splitter_.Reset();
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
    Status(message);
    EmitStateIfChanged();
    emit connectionEnded(message);
}

void LiveKissClient::HandleBytes(QByteArrayView bytes) {
    // The window follows the newest record only while the navigator stands
    // on it, as a log viewer follows its tail; an operator who stepped back
    // keeps the record he is looking at.
    const int countBefore = store_.RecordCount;
    const bool following = countBefore == 0 || window_.HScroll1Value() >= countBefore;
    if (!bytes.isEmpty()) {
        emit dataReceived();
    }
    for (const QByteArray& raw : splitter_.Feed(bytes)) {
        HandleFrame(raw);
    }
    if (const qsizetype dropped = splitter_.TakeOversizeDroppedBytes(); dropped > 0) {
        Problem(ClientMessage(QString::number(dropped) +
                              QStringLiteral(" bytes without a frame end were dropped")));
    }
    // A read that added no record (part of a frame, a short frame, a
    // timestamp, a full store) moves nothing and redraws nothing.
    if (store_.RecordCount != countBefore) {
        RefreshWindow(following);
    }
}

void LiveKissClient::HandleFrame(const QByteArray& raw) {
    const QByteArray unescaped = UnescapeKissFrame(raw);
    const QByteArrayView payload = QByteArrayView(unescaped).sliced(1);  // without the command
    if (payload.size() <= kMaxIgnoredPayload) {
        return;
    }
    // One reading of the clock for the frame: its record, its log file and
    // its timestamp record all name the same instant, also at midnight.
    const QString rxTime = clock_();
    store_.CurrentRxTime = rxTime;

    // Decoding comes before logging: a log that cannot be written loses no record.
    int counted = 0;
    bool refusedAsFull = false;
    const bool fullSaidBefore = store_.StoreFullReported;
    // A timestamp record is logged but never decoded, as the KISS import
    // reads it back; a 0x09 frame that is no timestamp is data there too.
    if (payload.size() == kBeaconFrameLength && !IsKissTimestampFrame(unescaped)) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.data());
        if (DecodeBeaconFrame(store_, window_, std::span(bytes, kBeaconFrameLength))) {
            counted = store_.RecordCount;
        } else {
            refusedAsFull = store_.IsFull();
        }
    }

    QByteArray received;
    received.reserve(raw.size() + 2);
    received.append(kFend).append(raw).append(kFend);
    const LiveKissLog::Outcome logged = log_.Append(store_, rxTime, received);

    // Every data frame (not the timestamps, not the TNC's commands) goes on
    // to be shared and archived once it is in the log, whatever becomes of
    // its record: so a crash at any moment leaves no frame shared that the
    // log does not hold. One that the log could not take for a fault of the
    // disk goes on all the same; one beyond the day's limit does not, so
    // that a peer sending noise fills no one's database.
    if ((unescaped[0] & 0x0F) == 0 && !IsKissTimestampFrame(unescaped)) {
        if (logged.overLimit) {
            emit dataFrameOverLogLimit(logged.path);
        } else {
            emit dataFrameReceived(payload.toByteArray(), rxTime);
        }
    }
    QString message = logged.message;
    if (refusedAsFull) {
        // Said with every such frame, so that the log's growth and the reason
        // nothing changes on screen stay visible together.
        message += QStringLiteral("; store full (%1 records): not shown").arg(kRecordCapacity);
    }
    Status(message);
    if (!logged.written && (!logged.overLimit || logged.limitNewlyReached)) {
        emit problemShown(logged.message);
    } else if (!logged.notice.isEmpty()) {
        emit problemShown(logged.notice);
    }
    if (refusedAsFull && !fullSaidBefore) {
        emit storeFull();
    }
    if (counted > 0) {
        emit recordCounted(counted);
    }
}

// After a read that counted records: the navigator's maximum, the newest
// record when the navigator followed it, the counter and the chart of the
// selected channel.
void LiveKissClient::RefreshWindow(bool followNewest) {
    const int count = store_.RecordCount;
    window_.SetNavigatorMax(count);
    if (followNewest) {
        window_.SetHScroll1Value(count);
    }
    // Selecting the channel again rewrites the counter and redraws the chart,
    // which then shows the navigator's record; when the key rule holds the
    // chart back, the record is shown here.
    if (!SelectChannel(store_, window_, store_.CurrentChannel)) {
        ShowRecordAtNavigator(store_, window_);
    }
}

void LiveKissClient::Status(const QString& text) {
    window_.ShowStatus(text);
    emit statusShown(text);
}

void LiveKissClient::Problem(const QString& text) {
    Status(text);
    emit problemShown(text);
}

void LiveKissClient::EmitStateIfChanged() {
    const LiveState state = State();
    if (state != lastState_) {
        lastState_ = state;
        emit stateChanged(state);
    }
}

}  // namespace orventa
