#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <functional>

#include "decoding/record_store.h"
#include "live_kiss_stream.h"
#include "live_log.h"

namespace orventa {

class MainWindowElements;

// The way of the bytes a KISS server sends: cut into frames, each logged to
// the daily log with the clock's time of its reception, its beacon decoded
// into the store, and the window's status line, counter and chart kept up
// to date, its grid on the newest record while the navigator stands there.
// Whoever shares or archives frames onwards hears of each one here. It
// knows nothing of where the bytes come from.
class LiveFramePath : public QObject {
    Q_OBJECT

  public:
    using Clock = std::function<QString()>;  // 23-character UTC timestamp text

    // The log goes to logFolder (the program's folder), or, when that cannot
    // be written, to the user's data folder for the program.
    LiveFramePath(RecordStore& store, MainWindowElements& window, const QString& logFolder,
                  QObject* parent = nullptr);

    void SetLogFolder(const QString& folder) { log_.SetFolder(folder); }
    void SetFallbackLogFolder(const QString& folder) { log_.SetFallbackFolder(folder); }
    const LiveKissLog& Log() const { return log_; }
    // LiveKissLog::PrepareFolder(): creates a missing log folder, or moves
    // the log to the fallback folder before any frame; says where, if so.
    QString PrepareLogFolder() { return log_.PrepareFolder(); }
    void SetDailyLogLimit(qint64 bytes) { log_.SetDailyLimit(bytes); }
    // Read once per logged frame; UtcNowText unless set.
    void SetClock(Clock clock);

    // A new stream (a new connection): an unfinished frame of the last one
    // is dropped without a word, and a full store is said again.
    void BeginStream();
    // Handles bytes as they came from the server: complete frames are
    // decoded and logged, an unfinished one is kept for the next bytes.
    void ReceiveBytes(QByteArrayView bytes);
    // The stream ended: drops the unfinished frame and returns its bytes.
    qsizetype EndStream() { return splitter_.Reset(); }

    // Bytes of an unfinished frame held until its end arrives.
    qsizetype UnfinishedFrameBytes() const { return splitter_.UnfinishedBytes(); }

  signals:
    // Slot n of the store has just been counted.
    void recordCounted(int n);
    // Bytes arrived.
    void dataReceived();
    // Every text the frame path writes into the status line.
    void statusShown(const QString& text);
    // A fault that the status line has just said, in a text of its own: the
    // log could not be written or moved to the fallback folder, bytes were
    // dropped.
    void problemShown(const QString& text);
    // The first frame of this stream that the full store refused; the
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
    void HandleFrame(const QByteArray& raw);
    void RefreshWindow(bool followNewest);
    void Status(const QString& text);
    void Problem(const QString& text);  // the status line and problemShown()

    RecordStore& store_;
    MainWindowElements& window_;
    KissStreamSplitter splitter_;
    LiveKissLog log_;
    Clock clock_;
};

}  // namespace orventa
