#pragma once

#include <QByteArrayView>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "forwarding/forward_outbox.h"
#include "forwarding/sids_request.h"
#include "forwarding/sids_station.h"

class QNetworkReply;

namespace orventa {

// The outbox of this user: ~/.local/share/orventa-telemetry/sids-outbox,
// shared by the window and orventa-decode.
QString UserOutboxPath();

// Shares frames with one or more SiDS servers (SatNOGS DB or the satellite
// team's own): every frame first goes into the durable outbox, then out to
// each server as one HTTP POST; a server has it when it answers 2xx.
//
// Each server has its own queue, one request in flight and its own retry
// timer, so that one that is down holds up none of the others. Network
// errors, time-outs, 3xx (never followed) and 5xx answers are retried,
// oldest frame first, after 1 s, 2 s, 4 s … up to 10 min; 408, 429 and 503
// after the Retry-After the server gives (at most an hour), else the same
// way; any other 4xx rejects the frame for that server.
//
// Several programs of one user may forward at once (the window, a headless
// logger, a --forward run): each queues its frames in the shared outbox,
// and one of them at a time, the one that holds the outbox's role, sends
// what all of them queued. The others try every second to take the role,
// and so take over when its holder ends. Nothing here waits: the window and
// the decoder go on while requests travel.
class SidsForwarder : public QObject {
    Q_OBJECT

  public:
    SidsForwarder(const SidsStation& station, const QString& outboxPath, const QString& version,
                  QObject* parent = nullptr);
    ~SidsForwarder() override;

    // Reads the outbox and, when this program can take the role, starts
    // sending what waits in it. Empty, or why the outbox cannot be used
    // (then nothing is queued or sent).
    QString Start();

    // A frame received now or read from a file, with its reception time as
    // the sources write it. A frame whose time cannot be read is passed
    // over. True when the frame is safe in the outbox or was known to it
    // already; false when the outbox could not take it (it is then kept in
    // memory and written later, or dropped past a bound; problem() says so).
    bool Enqueue(QByteArrayView frame, const QString& rxTime);
    // Many at once, with a single write of the outbox.
    EnqueueCounts EnqueueAll(const QList<ForwardFrame>& frames);

    // Puts every rejected frame (and every frame set aside because the
    // outbox was damaged) back into the queue of the server that rejected
    // it. How many; withoutBytes: those an earlier version kept no bytes of.
    int RetryRejected(int* withoutBytes = nullptr);

    // Over all servers.
    qint64 Sent() const;
    qint64 Rejected() const;
    // Frames some server has yet to get.
    int Queued() const { return outbox_.PendingAnywhere(); }
    // Nothing waits and nothing travels.
    bool Idle() const { return !InFlight() && outbox_.PendingAnywhere() == 0; }
    // A request is on its way.
    bool InFlight() const;
    // The last attempt of some server failed and a retry is scheduled.
    bool Failing() const;
    // This program sends (holds the outbox's role); else the holder's name,
    // "orventa-telemetry (process 123)".
    bool Sends() const;
    QString Sender() const;
    const QString& OutboxPath() const { return outboxPath_; }
    const QUrl& Url() const { return station_.url; }

    // Lines (frames, deliveries, rejections) that the outbox could not take
    // yet and memory holds.
    int Unwritten() const { return outbox_.UnwrittenLines(); }

    // The state of one server, for a run that waits for them.
    struct ServerState {
        QUrl url;
        int queued = 0;
        bool inFlight = false;
        bool failing = false;
        // The wait before the next attempt; -1 when none is scheduled.
        qint64 retryMs = -1;
        // The server asked for that wait (Retry-After).
        bool serverAsked = false;
    };
    QList<ServerState> Servers() const;

    // "SiDS forwarding to HOST: N sent, N queued, N rejected", a part per
    // server, then who sends when another program does, frames that only
    // memory holds or that were dropped, and the last rejection's reason.
    QString CountsText() const;
    // The reason of the last rejection this run saw; empty when none.
    QString LastRejection() const { return lastRejection_; }

    // For tests: the first and the longest retry delay, the time a request
    // may take, and how often the outbox is looked at.
    void SetRetryDelays(int firstMs, int longestMs);
    void SetRequestTimeout(int ms);
    void SetPollInterval(int ms);

  signals:
    // Said once when forwarding to a server stops working (until it works
    // again), once for the first rejected frame, when the outbox cannot be
    // written or frames are dropped, and when it is found damaged.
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
    struct Server;

    void Poll();
    void TakeRole();
    void SendAll();
    void SendNext(Server& server);
    void OnFinished(QNetworkReply* reply);
    void Failed(Server& server, const QString& reason, qint64 serverDelayMs);
    void Say(const QString& text);
    // After every use of the outbox: its notes, its writing state, the
    // counts and idle.
    void Report();

    SidsStation station_;
    QString outboxPath_;
    QString version_;
    ForwardOutbox outbox_;
    QNetworkAccessManager network_;
    std::vector<std::unique_ptr<Server>> servers_;
    QTimer poll_;
    int firstRetryMs_ = 1000;
    int longestRetryMs_ = 600 * 1000;
    int timeoutMs_ = 30 * 1000;
    bool started_ = false;
    bool starting_ = false;
    bool rejectionSaid_ = false;
    bool writeProblemSaid_ = false;
    bool roleProblemSaid_ = false;
    qint64 droppedSaid_ = 0;
    bool wasIdle_ = true;
    QString lastRejection_;
    QString lastCounts_;
};

}  // namespace orventa
