#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

#include "decoding/record_store.h"
#include "live_connection.h"
#include "live_frame_path.h"
#include "live_log.h"

namespace orventa {

class MainWindowElements;

// The KISS client: a connection to the TCP server (LiveConnection) whose
// bytes go through the frame path (LiveFramePath), which decodes the beacons
// into the store, logs every frame to the daily log and keeps the window's
// counter and chart up to date. The same for the window, orventa-decode
// --live and the service. It never reconnects on its own. Label2, Shape10
// and Timer1 are LiveClientControls' business.
class LiveKissClient : public QObject {
    Q_OBJECT

  public:
    using Clock = LiveFramePath::Clock;

    // The log goes to logFolder (the program's folder), or, when that cannot
    // be written, to the user's data folder for the program.
    LiveKissClient(RecordStore& store, MainWindowElements& window, const QString& logFolder,
                   QObject* parent = nullptr);
    ~LiveKissClient() override;

    // The server of the next Connect(); an empty host or no port: none,
    // and problem (when given) says why.
    void SetServer(const QString& host, std::optional<quint16> port,
                   const QString& problem = QString()) {
        connection_.SetServer(host, port, problem);
    }
    void SetLogFolder(const QString& folder) { frames_.SetLogFolder(folder); }
    void SetFallbackLogFolder(const QString& folder) { frames_.SetFallbackLogFolder(folder); }
    const LiveKissLog& Log() const { return frames_.Log(); }
    // LiveKissLog::PrepareFolder(): creates a missing log folder, or moves
    // the log to the fallback folder before any frame; says where, if so.
    QString PrepareLogFolder() { return frames_.PrepareLogFolder(); }
    // Read once per logged frame; UtcNowText unless set.
    void SetClock(Clock clock) { frames_.SetClock(std::move(clock)); }

    // Opens the connection and returns at once; an open connection is closed
    // first. Without a server, the state becomes Error and the status line
    // says why. connected() or connectionEnded() follows.
    void Connect() { connection_.Connect(); }
    // Closes at once (state Closed); frames already received are handled
    // first. Emits no connectionEnded().
    void Disconnect() { connection_.Disconnect(); }

    // QAbstractSocket's state as a LiveState; see LiveConnection::State().
    LiveState State() const { return connection_.State(); }
    // Why the state is Error; empty otherwise.
    const QString& ErrorText() const { return connection_.ErrorText(); }
    // Handles bytes as they came from the server: complete frames are
    // decoded and logged, an unfinished one is kept for the next bytes.
    void ReceiveBytes(QByteArrayView bytes) { frames_.ReceiveBytes(bytes); }

    // The connection's socket, -1 when there is none.
    qintptr SocketDescriptor() const { return connection_.SocketDescriptor(); }
    void SetDailyLogLimit(qint64 bytes) { frames_.SetDailyLogLimit(bytes); }

    // Bytes of an unfinished frame held until its end arrives.
    qsizetype UnfinishedFrameBytes() const { return frames_.UnfinishedFrameBytes(); }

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
    MainWindowElements& window_;
    // Declared before the connection, which hands it bytes: it outlives it.
    LiveFramePath frames_;
    LiveConnection connection_;
};

}  // namespace orventa
