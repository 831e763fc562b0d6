#pragma once

#include <QByteArrayView>
#include <QList>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>

#include "forwarding/forward_outbox.h"
#include "forwarding/sids_request.h"
#include "forwarding/sids_station.h"

class QNetworkReply;

namespace orventa {

// The outbox of this user: ~/.local/share/orventa-telemetry/sids-outbox,
// shared by the window and orventa-decode.
QString UserOutboxPath();

// Shares frames with a SiDS server (SatNOGS DB or the satellite team's
// own): every frame first goes into the durable outbox, then out as one
// HTTP POST; it leaves the outbox only when the server answers 2xx. Network
// errors, time-outs and 5xx answers are retried, oldest frame first, after
// 1 s, 2 s, 4 s … up to 10 min; a 4xx answer rejects the frame for good.
// One request is in flight at a time, so the server gets the frames in the
// order they were received. Nothing here waits: the window and the decoder
// go on while requests travel.
class SidsForwarder : public QObject {
    Q_OBJECT

  public:
    SidsForwarder(const SidsStation& station, const QString& outboxPath, const QString& version,
                  QObject* parent = nullptr);

    // Reads the outbox and starts sending what waits in it from an earlier
    // run. Empty, or why the outbox cannot be used (then nothing is sent).
    QString Start();

    // A frame received now or read from a file, with its reception time as
    // the sources write it. Frames already forwarded or queued are passed
    // over, and so is a frame whose time cannot be read. False when the
    // outbox could not take it (problem() says why).
    bool Enqueue(QByteArrayView frame, const QString& rxTime);
    // Many at once, with a single write of the outbox: how many were new, or
    // -1 when the outbox could not take them.
    int EnqueueAll(const QList<ForwardFrame>& frames);

    qint64 Sent() const { return outbox_.DeliveredCount(); }
    qint64 Rejected() const { return outbox_.RejectedCount(); }
    int Queued() const { return static_cast<int>(outbox_.Pending().size()); }
    // Nothing waits and nothing travels.
    bool Idle() const { return reply_ == nullptr && outbox_.Pending().isEmpty(); }
    // A request is on its way.
    bool InFlight() const { return reply_ != nullptr; }
    // The last attempt failed and a retry is scheduled.
    bool Failing() const { return failing_; }
    const QString& OutboxPath() const { return outboxPath_; }
    const QUrl& Url() const { return station_.url; }
    // "SiDS forwarding to HOST: N sent, N queued, N rejected".
    QString CountsText() const;

    // For tests: the first and the longest retry delay, and the time a
    // request may take.
    void SetRetryDelays(int firstMs, int longestMs);
    void SetRequestTimeout(int ms);

  signals:
    // Said once when forwarding stops working (until it works again), once
    // for the first rejected frame, and when the outbox cannot be written.
    void problem(const QString& text);
    // Said once when forwarding works again after it stopped.
    void recovered(const QString& text);
    // Sent, queued or rejected changed.
    void countsChanged();
    // The outbox has just become empty.
    void idle();
    // An attempt failed; the next comes after this many milliseconds.
    void retryScheduled(int ms);

  private:
    void SendNext();
    void OnFinished(QNetworkReply* reply);
    void Failed(const QString& reason);

    SidsStation station_;
    QString outboxPath_;
    QString version_;
    ForwardOutbox outbox_;
    QLockFile lock_;
    QNetworkAccessManager network_;
    QNetworkReply* reply_ = nullptr;
    QByteArray replyKey_;
    QTimer retry_;
    int firstRetryMs_ = 1000;
    int longestRetryMs_ = 600 * 1000;
    int nextRetryMs_ = 1000;
    int timeoutMs_ = 30 * 1000;
    bool started_ = false;
    bool failing_ = false;
    bool rejectionSaid_ = false;
    bool outboxProblemSaid_ = false;
};

}  // namespace orventa
