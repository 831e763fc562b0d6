#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "decoding/record_store.h"
#include "kiss_framing.h"
#include "live_kiss_stream.h"
#include "live_log.h"

class QTcpSocket;

namespace orventa {

class MainWindowElements;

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


// The KISS client: receives frames from the TCP server, decodes the beacons
// into the store, logs every frame to the daily log and keeps the window's
// counter and chart up to date, its grid on the newest record while the
// navigator stands there. It never reconnects on its own. Label2, Shape10 and Timer1 are
// LiveClientControls' business.
class LiveKissClient : public QObject {
    Q_OBJECT

  public:
    using Clock = std::function<QString()>;  // 23-character UTC timestamp text

    // The log goes to logFolder (the program's folder), or, when that cannot
    // be written, to the user's data folder for the program.
    LiveKissClient(RecordStore& store, MainWindowElements& window, const QString& logFolder,
                   QObject* parent = nullptr);
    ~LiveKissClient() override;

    // The server of the next Connect(); an empty host or no port: none,
    // and problem (when given) says why.
    void SetServer(const QString& host, std::optional<quint16> port,
                   const QString& problem = QString());
    void SetLogFolder(const QString& folder);
    void SetFallbackLogFolder(const QString& folder);
    const LiveKissLog& Log() const { return log_; }
    // LiveKissLog::PrepareFolder(): creates a missing log folder, or moves
    // the log to the fallback folder before any frame; says where, if so.
    QString PrepareLogFolder();
    // Read once per logged frame; UtcNowText unless set.
    void SetClock(Clock clock);

    // Opens the connection and returns at once; an open connection is closed
    // first. Without a server, the state becomes Error and the status line
    // says why. connected() or connectionEnded() follows.
    void Connect();
    // Closes at once (state Closed); frames already received are handled
    // first. Emits no connectionEnded().
    void Disconnect();

    // QAbstractSocket's state as a LiveState; see State() in the .cpp file.
    LiveState State() const;
    // Why the state is Error; empty otherwise.
    const QString& ErrorText() const { return errorText_; }
    // Handles bytes as they came from the server: complete frames are
    // decoded and logged, an unfinished one is kept for the next bytes.
    void ReceiveBytes(QByteArrayView bytes) { HandleBytes(bytes); }

    // The connection's socket, -1 when there is none.
    qintptr SocketDescriptor() const;
    void SetDailyLogLimit(qint64 bytes) { log_.SetDailyLimit(bytes); }

    // Bytes of an unfinished frame held until its end arrives.
    qsizetype UnfinishedFrameBytes() const { return splitter_.UnfinishedBytes(); }

  signals:
    void stateChanged(orventa::LiveState state);
    void connected();
    // The attempt of Connect() failed, or its connection ended by the
    // server's or the network's doing; reason is the status line's text.
    void connectionEnded(const QString& reason);
    // Slot n of the store has just been counted.
    void recordCounted(int n);
    // The connection delivered bytes.
    void dataReceived();
    // Every text the client writes into the status line.
    void statusShown(const QString& text);
    // A fault that the status line has just said, in a text of its own: the
    // log could not be written or moved to the fallback folder, bytes were
    // dropped. The reasons a connection ends come with connectionEnded().
    void problemShown(const QString& text);
    // The first frame of this connection that the full store refused; the
    // status line says so with every such frame.
    void storeFull();
    // A data frame with more than kMaxIgnoredPayload bytes (no KISS framing,
    // no command byte) and the UTC text of its reception, once the daily log
    // holds it (or could not take it for a fault of the disk): for whoever
    // shares or archives frames onwards.
    void dataFrameReceived(const QByteArray& frame, const QString& rxTime);
    // A data frame that the day's log at logPath refused, being at its
    // limit: it goes no further than the window.
    void dataFrameOverLogLimit(const QString& logPath);

  private:
    void OnReadyRead();
    void OnSocketStateChanged(QAbstractSocket::SocketState socketState);
    void OnSocketError(QAbstractSocket::SocketError error);
    void EnableKeepAlive();
    void HandleBytes(QByteArrayView bytes);
    void HandleFrame(const QByteArray& raw);
    void RefreshWindow(bool followNewest);
    void ScheduleEnd();
    void FinishConnection();
    void Status(const QString& text);
    void Problem(const QString& text);  // the status line and problemShown()
    void EmitStateIfChanged();

    RecordStore& store_;
    MainWindowElements& window_;
    QTcpSocket* socket_;
    KissStreamSplitter splitter_;
    LiveKissLog log_;
    Clock clock_;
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
