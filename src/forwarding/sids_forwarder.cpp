/*
 * Posts queued frames to each configured server, one request at a time per server and oldest
 * first, and notes the outcome in the outbox. Start must succeed before anything is queued or
 * sent. After it, new frames, the poll timer, a server's retry timer and a settled request lead to
 * SendNext, which posts the head of that server's queue if this program holds the sending role.
 * OnFinished has the answer judged, then marks the frame and goes on to the next, or hands over to
 * Failed, which starts the retry timer. Report turns the resulting state into signals.
 */
#include "forwarding/sids_forwarder.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <algorithm>

#include "forwarding/sids_answer.h"

namespace orventa {

namespace {

// What the status line quotes of a server's answer.
constexpr qint64 kQuotedAnswer = 200;

// How often the outbox is looked at for frames of other programs, and the
// role tried for.
constexpr int kPollMs = 1000;

QString ServerName(const QUrl& url) {
    return url.port() >= 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
}

// The order is that of Urls(), by which the constructor also numbers its servers: a position here
// and the same Server::index must name one destination.
QStringList DestinationTexts(const SidsStation& station) {
    QStringList texts;
    for (const QUrl& url : station.Urls()) {
        texts << url.toString(QUrl::FullyEncoded);
    }
    return texts;
}

}  // namespace

// The sending state of one destination. It is sending (reply set), waiting after a failure (retry
// active) or free, and SendNext posts only when it is free. replyKey names the frame on its way,
// so that the answer is noted for that frame whatever the queue's head is by then. nextRetryMs is
// the delay the next failure takes unless the server asks for its own.
struct SidsForwarder::Server {
    QUrl url;
    int index = 0;
    QNetworkReply* reply = nullptr;
    QByteArray replyKey;
    QTimer retry;
    int nextRetryMs = 1000;
    bool failing = false;
    qint64 serverDelayMs = -1;  // of the last failure
};

// GenericDataLocation has no application name in it, so different programs of one user get the
// same path and share the journal.
QString UserOutboxPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orventa-telemetry/sids-outbox");
}

SidsForwarder::SidsForwarder(const SidsStation& station, const QString& outboxPath,
                             const QString& version, QObject* parent)
    : QObject(parent),
      station_(station),
      outboxPath_(outboxPath),
      version_(version),
      outbox_(outboxPath, DestinationTexts(station)) {
    const QList<QUrl> urls = station.Urls();
    for (int i = 0; i < urls.size(); ++i) {
        auto server = std::make_unique<Server>();
        server->url = urls[i];
        server->index = i;
        server->nextRetryMs = firstRetryMs_;
        server->retry.setSingleShot(true);
        Server* raw = server.get();
        connect(&server->retry, &QTimer::timeout, this, [this, raw] { SendNext(*raw); });
        servers_.push_back(std::move(server));
    }
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &SidsForwarder::Poll);
    connect(&network_, &QNetworkAccessManager::finished, this, &SidsForwarder::OnFinished);
}

SidsForwarder::~SidsForwarder() {
    // Requests on their way are dropped unanswered; their frames stay queued.
    network_.disconnect(this);
    for (const auto& server : servers_) {
        if (server->reply != nullptr) {
            // abort() emits finished at once; with the signal disconnected first, OnFinished does
            // not run on an object being destroyed.
            server->reply->abort();
        }
    }
}

// Reads the journal, tries for the sending role and sends what waits. On a read failure it returns
// the reason with started_ still false: EnqueueAll then counts frames as dropped, and Start can be
// called again.
QString SidsForwarder::Start() {
    starting_ = true;
    if (const QString reason = outbox_.Sync(); !reason.isEmpty()) {
        starting_ = false;
        return reason;
    }
    started_ = true;
    // The last rejection an earlier run saw, for the tooltip.
    const QList<Rejection> rejections = outbox_.Rejections();
    if (!rejections.isEmpty()) {
        lastRejection_ = ServerName(QUrl(rejections.constLast().destination)) +
                         QStringLiteral(": ") + rejections.constLast().reason;
    }
    TakeRole();
    poll_.start();
    SendAll();
    Report();
    starting_ = false;
    return {};
}

void SidsForwarder::Say(const QString& text) {
    if (starting_) {
        // Whoever starts the forwarder hears of it once they are connected.
        QTimer::singleShot(0, this, [this, text] { emit problem(text); });
    } else {
        emit problem(text);
    }
}

// Poll calls this again each time, so a waiting program takes over once it can get the role. A
// failure with an empty RoleError is passed over in silence; one with an error is said once, and
// again only after the role was held in between. Compacting happens just on gaining the role,
// since the early return skips it while the role is held.
void SidsForwarder::TakeRole() {
    SharedJournal& journal = outbox_.Journal();
    if (journal.HoldsRole()) {
        return;
    }
    if (!journal.TryTakeRole()) {
        if (!journal.RoleError().isEmpty() && !roleProblemSaid_) {
            roleProblemSaid_ = true;
            Say(QStringLiteral("SiDS forwarding: frames are queued but cannot be sent: ") +
                journal.RoleError());
        }
        return;
    }
    roleProblemSaid_ = false;
    if (const QString reason = outbox_.Compact(); !reason.isEmpty()) {
        Say(QStringLiteral("SiDS forwarding: %1 could not be compacted: %2").arg(outboxPath_, reason));
    }
}

void SidsForwarder::Poll() {
    if (!started_) {
        return;
    }
    TakeRole();
    if (const QString reason = outbox_.Sync(); !reason.isEmpty() && !writeProblemSaid_) {
        writeProblemSaid_ = true;
        Say(QStringLiteral("SiDS forwarding: ") + reason);
    }
    if (outbox_.Journal().HoldsRole() && outbox_.WorthCompacting()) {
        if (const QString reason = outbox_.Compact(); !reason.isEmpty()) {
            Say(QStringLiteral("SiDS forwarding: %1 could not be compacted: %2")
                    .arg(outboxPath_, reason));
        }
    }
    SendAll();
    Report();
}

bool SidsForwarder::Enqueue(QByteArrayView frame, const QString& rxTime) {
    const QString timestamp = SidsTimestamp(rxTime);
    if (timestamp.isEmpty()) {
        return true;  // without a time the frame cannot be shared
    }
    const EnqueueCounts counts = EnqueueAll({ForwardFrame{frame.toByteArray(), timestamp}});
    // The one frame falls under exactly one count. False means that the journal does not hold it:
    // it is in memory only, and may still be sent, or it was dropped.
    return counts.added + counts.known == 1;
}

// Before Start has succeeded nothing is queued and the whole list counts as dropped, in the result
// only: Dropped() of the outbox does not move. Afterwards sending is tried at once, without
// waiting for the next poll.
EnqueueCounts SidsForwarder::EnqueueAll(const QList<ForwardFrame>& frames) {
    if (!started_) {
        EnqueueCounts counts;
        counts.dropped = static_cast<int>(frames.size());
        return counts;
    }
    const EnqueueCounts counts = outbox_.Enqueue(frames);
    SendAll();
    Report();
    return counts;
}

// Before Start this returns 0 and leaves *withoutBytes as it was, so the caller has to set it
// beforehand.
int SidsForwarder::RetryRejected(int* withoutBytes) {
    if (!started_) {
        return 0;
    }
    const int count = outbox_.PutBackRejected(withoutBytes);
    SendAll();
    Report();
    return count;
}

void SidsForwarder::Report() {
    for (const QString& note : outbox_.TakeNotes()) {
        Say(QStringLiteral("SiDS forwarding: ") + note);
    }
    const qint64 dropped = outbox_.Dropped();
    if (outbox_.UnwrittenLines() > 0 && !writeProblemSaid_) {
        writeProblemSaid_ = true;
        Say(QStringLiteral("SiDS forwarding: %1; frames and notes are kept in memory (up to %2 "
                           "frames) and written as soon as it can take them")
                .arg(outbox_.Error())
                .arg(ForwardOutbox::kMemoryBound));
    }
    // Only the first drop is said: going from 0 to 3 speaks, from 3 to 8 stays silent, as
    // droppedSaid_ is 3 by then. The message on recovery gives the total.
    if (dropped > droppedSaid_ && droppedSaid_ == 0) {
        Say(QStringLiteral("SiDS forwarding: %1 frames were dropped, beyond the %2 kept in memory "
                           "while %3 cannot be written; the daily KISS log still holds them, and "
                           "orventa-decode --forward LOG sends them later")
                .arg(dropped)
                .arg(ForwardOutbox::kMemoryBound)
                .arg(outboxPath_));
    }
    droppedSaid_ = dropped;
    if (outbox_.UnwrittenLines() == 0 && outbox_.Error().isEmpty() && writeProblemSaid_) {
        writeProblemSaid_ = false;
        QString text = QStringLiteral("SiDS forwarding: %1 can be written again").arg(outboxPath_);
        if (dropped > 0) {
            text += QStringLiteral("; %1 frames were dropped meanwhile, which the daily KISS logs "
                                   "hold: orventa-decode --forward LOG sends them")
                        .arg(dropped);
        }
        emit recovered(text);
    }
    const QString counts = CountsText();
    if (counts != lastCounts_) {
        lastCounts_ = counts;
        emit countsChanged();
    }
    const bool idleNow = Idle();
    if (idleNow && !wasIdle_) {
        wasIdle_ = true;
        emit idle();
    }
    wasIdle_ = idleNow;
}

// Counts deliveries, not frames: one frame taken by two servers adds 2.
qint64 SidsForwarder::Sent() const {
    qint64 sum = 0;
    for (const auto& server : servers_) {
        sum += outbox_.DeliveredCount(server->index);
    }
    return sum;
}

qint64 SidsForwarder::Rejected() const {
    qint64 sum = 0;
    for (const auto& server : servers_) {
        sum += outbox_.RejectedCount(server->index);
    }
    return sum;
}

bool SidsForwarder::InFlight() const {
    return std::any_of(servers_.begin(), servers_.end(),
                       [](const auto& server) { return server->reply != nullptr; });
}

bool SidsForwarder::Failing() const {
    return std::any_of(servers_.begin(), servers_.end(),
                       [](const auto& server) { return server->failing; });
}

bool SidsForwarder::Sends() const {
    return const_cast<ForwardOutbox&>(outbox_).Journal().HoldsRole();
}

QString SidsForwarder::Sender() const {
    if (Sends()) {
        return QStringLiteral("this program");
    }
    const QString holder = const_cast<ForwardOutbox&>(outbox_).Journal().RoleHolder();
    return holder.isEmpty() ? QStringLiteral("another program") : holder;
}

QList<SidsForwarder::ServerState> SidsForwarder::Servers() const {
    QList<ServerState> states;
    for (const auto& server : servers_) {
        ServerState state;
        state.url = server->url;
        state.queued = outbox_.PendingCount(server->index);
        state.inFlight = server->reply != nullptr;
        state.failing = server->failing;
        state.retryMs = server->retry.isActive() ? server->retry.remainingTime() : -1;
        state.serverAsked = server->failing && server->serverDelayMs >= 0;
        states << state;
    }
    return states;
}

// Report compares this text with the last one to decide on countsChanged, so a part that changes
// by itself, such as the remaining wait, would make the signal fire at every poll.
QString SidsForwarder::CountsText() const {
    QStringList parts;
    for (const auto& server : servers_) {
        parts << QStringLiteral("%1: %2 sent, %3 queued, %4 rejected")
                     .arg(ServerName(server->url))
                     .arg(outbox_.DeliveredCount(server->index))
                     .arg(outbox_.PendingCount(server->index))
                     .arg(outbox_.RejectedCount(server->index));
    }
    QString text = QStringLiteral("SiDS forwarding to ") + parts.join(QStringLiteral("; to "));
    if (started_ && !Sends()) {
        text += QStringLiteral("; sent by ") + Sender();
    }
    if (outbox_.UnwrittenFrames() > 0) {
        text += QStringLiteral("; %1 frames only in memory (the outbox cannot be written)")
                    .arg(outbox_.UnwrittenFrames());
    }
    if (outbox_.Dropped() > 0) {
        text += QStringLiteral("; %1 frames dropped (the daily logs hold them)")
                    .arg(outbox_.Dropped());
    }
    if (!lastRejection_.isEmpty()) {
        text += QStringLiteral("; last rejection: ") + lastRejection_;
    }
    return text;
}

// A retry timer already running keeps its delay; the new ones apply from the next failure.
void SidsForwarder::SetRetryDelays(int firstMs, int longestMs) {
    firstRetryMs_ = firstMs;
    longestRetryMs_ = longestMs;
    for (const auto& server : servers_) {
        server->nextRetryMs = firstMs;
    }
}

void SidsForwarder::SetRequestTimeout(int ms) {
    timeoutMs_ = ms;
}

void SidsForwarder::SetPollInterval(int ms) {
    poll_.setInterval(ms);
}

void SidsForwarder::SendAll() {
    for (const auto& server : servers_) {
        SendNext(*server);
    }
}

// May be called at any time after construction: without the role, with a request on its way or
// during a retry wait it does nothing, and what ends that state leads here again. The frame is
// only read from the head of the queue and stays there until OnFinished marks it, so a request
// that is cut off loses nothing.
void SidsForwarder::SendNext(Server& server) {
    if (!started_ || !Sends() || server.reply != nullptr || server.retry.isActive()) {
        return;
    }
    const ForwardFrame* frame = outbox_.Head(server.index);
    if (frame == nullptr) {
        return;
    }
    QNetworkRequest request(server.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("orventa-telemetry/") + version_);
    // A redirection is not followed: the frame would go where SIDS_URL does
    // not say, and a POST may come back as a GET.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs_);
    // Kept by key, since the pointer from Head is into the outbox, which may change before the
    // answer comes.
    server.replyKey = ForwardKey(*frame);
    server.reply = network_.post(request, SidsRequestBody(station_, *frame, version_));
}

void SidsForwarder::OnFinished(QNetworkReply* reply) {
    reply->deleteLater();
    const auto found = std::find_if(servers_.begin(), servers_.end(),
                                    [reply](const auto& server) { return server->reply == reply; });
    if (found == servers_.end()) {
        return;
    }
    Server& server = **found;
    // Cleared before anything below, or SendNext would take the server as still busy.
    server.reply = nullptr;

    SidsReply answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer.status == 0) {
        answer.networkError = reply->errorString();
    }
    answer.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.body = reply->read(kQuotedAnswer);
    answer.retryAfter = reply->rawHeader("Retry-After");
    answer.location = reply->rawHeader("Location");
    const SidsAnswer judged = JudgeSidsAnswer(answer, QDateTime::currentDateTimeUtc());

    const QString host = ServerName(server.url);
    if (judged.verdict == SidsAnswer::Verdict::Retry) {
        // The frame is not marked and stays at the head, so the same one is posted when the timer
        // fires and no later frame overtakes it.
        Failed(server, judged.text, judged.serverDelayMs);
    } else {
        // In effect even when the outbox cannot note it now: a frame the
        // server took is not posted again.
        if (judged.verdict == SidsAnswer::Verdict::Delivered) {
            outbox_.MarkDelivered(server.replyKey, server.index);
        } else {
            outbox_.MarkRejected(server.replyKey, server.index, judged.text);
            lastRejection_ = host + QStringLiteral(": ") + judged.text;
            if (!rejectionSaid_) {
                rejectionSaid_ = true;
                Say(QStringLiteral("SiDS forwarding: %1 rejected a frame: %2; rejected frames are "
                                   "kept in %3, and orventa-decode --forward --retry-rejected "
                                   "sends them again")
                        .arg(host, judged.text, outboxPath_));
            }
        }
        // A rejection resets the delays as well: it settles the frame, so the server counts as
        // working.
        server.nextRetryMs = firstRetryMs_;
        server.serverDelayMs = -1;
        if (server.failing) {
            server.failing = false;
            emit recovered(QStringLiteral("SiDS forwarding to %1 works again").arg(host));
        }
        // Comes after the marking, which takes the frame out of the queue; otherwise the same one
        // would be posted again.
        SendNext(server);
    }
    Report();
}

// Waits for the delay the server asked for, or for one that doubles up to longestRetryMs_. After
// SetRetryDelays(1000, 5000), failures in a row wait 1000, 2000, 4000, 5000 and 5000 ms. A delay
// from the server leaves nextRetryMs untouched, so the doubling goes on from where it was.
void SidsForwarder::Failed(Server& server, const QString& reason, qint64 serverDelayMs) {
    int delay = server.nextRetryMs;
    if (serverDelayMs >= 0) {
        delay = static_cast<int>(serverDelayMs);
    } else {
        server.nextRetryMs = std::min(server.nextRetryMs * 2, longestRetryMs_);
    }
    server.serverDelayMs = serverDelayMs;
    // Said for the first failure in a row only; OnFinished clears the flag when the server settles
    // a frame.
    if (!server.failing) {
        server.failing = true;
        Say(QStringLiteral("SiDS forwarding to %1 stopped (%2): frames wait and go out when it "
                           "works again")
                .arg(ServerName(server.url), reason));
    }
    // While this runs SendNext returns early, so neither polls nor new frames shorten the wait. It
    // starts before the signals, so that slots calling Servers() see retryMs.
    server.retry.start(delay);
    emit countsChanged();  // the answer came, though no count moved
    emit retryScheduled(delay);
}

}  // namespace orventa
