#include "forwarding/sids_forwarder.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <algorithm>

namespace orventa {

namespace {

// What the status line quotes of a server's answer.
constexpr qsizetype kQuotedAnswer = 200;

QString AnswerText(QNetworkReply* reply, int status) {
    QString text = QStringLiteral("HTTP %1").arg(status);
    const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (!phrase.isEmpty()) {
        text += u' ' + phrase;
    }
    const QString body = QString::fromUtf8(reply->read(kQuotedAnswer)).simplified();
    if (!body.isEmpty()) {
        text += QStringLiteral(" (") + body + u')';
    }
    return text;
}

}  // namespace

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
      outbox_(outboxPath),
      lock_(outboxPath + QStringLiteral(".lock")) {
    lock_.setStaleLockTime(0);  // a lock of a program that died is taken over
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &SidsForwarder::SendNext);
    connect(&network_, &QNetworkAccessManager::finished, this, &SidsForwarder::OnFinished);
}

QString SidsForwarder::Start() {
    // One program at a time keeps the journal: the window and orventa-decode
    // share the user's outbox, and two writers would lose each other's lines.
    QDir().mkpath(QFileInfo(outboxPath_).path());  // should it fail, the lock says so
    if (!lock_.tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString application;
        lock_.getLockInfo(&pid, &host, &application);
        return lock_.error() == QLockFile::LockFailedError
                   ? QStringLiteral("%1 is in use by %2 (process %3)")
                         .arg(outboxPath_, application.isEmpty() ? QStringLiteral("another program")
                                                                 : application)
                         .arg(pid)
                   : QStringLiteral("%1.lock cannot be made").arg(outboxPath_);
    }
    const QString reason = outbox_.Open();
    if (!reason.isEmpty()) {
        return reason;
    }
    started_ = true;
    emit countsChanged();
    SendNext();
    return {};
}

bool SidsForwarder::Enqueue(QByteArrayView frame, const QString& rxTime) {
    const QString timestamp = SidsTimestamp(rxTime);
    if (timestamp.isEmpty()) {
        return true;  // without a time the frame cannot be shared
    }
    return EnqueueAll({ForwardFrame{frame.toByteArray(), timestamp}}) >= 0;
}

int SidsForwarder::EnqueueAll(const QList<ForwardFrame>& frames) {
    if (!started_) {
        return -1;
    }
    const int added = outbox_.Enqueue(frames);
    if (added < 0) {
        if (!outboxProblemSaid_) {
            outboxProblemSaid_ = true;
            emit problem(QStringLiteral("SiDS forwarding: frames cannot be kept in %1: %2")
                             .arg(outboxPath_, outbox_.Error()));
        }
        return -1;
    }
    outboxProblemSaid_ = false;
    if (added > 0) {
        emit countsChanged();
        SendNext();
    }
    return added;
}

QString SidsForwarder::CountsText() const {
    return QStringLiteral("SiDS forwarding to %1: %2 sent, %3 queued, %4 rejected")
        .arg(station_.url.host())
        .arg(Sent())
        .arg(Queued())
        .arg(Rejected());
}

void SidsForwarder::SetRetryDelays(int firstMs, int longestMs) {
    firstRetryMs_ = firstMs;
    longestRetryMs_ = longestMs;
    nextRetryMs_ = firstMs;
}

void SidsForwarder::SetRequestTimeout(int ms) {
    timeoutMs_ = ms;
}

void SidsForwarder::SendNext() {
    if (reply_ != nullptr || outbox_.Pending().isEmpty() || retry_.isActive()) {
        return;
    }
    const ForwardFrame& frame = outbox_.Pending().constFirst();
    QNetworkRequest request(station_.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("orventa-telemetry/") + version_);
    request.setTransferTimeout(timeoutMs_);
    replyKey_ = ForwardKey(frame);
    reply_ = network_.post(request, SidsRequestBody(station_, frame, version_));
}

void SidsForwarder::OnFinished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != reply_) {
        return;
    }
    reply_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        if (!outbox_.MarkDelivered(replyKey_)) {
            Failed(QStringLiteral("the outbox cannot be written: ") + outbox_.Error());
            return;
        }
        nextRetryMs_ = firstRetryMs_;
        if (failing_) {
            failing_ = false;
            emit recovered(QStringLiteral("SiDS forwarding to %1 works again")
                               .arg(station_.url.host()));
        }
    } else if (status >= 400 && status < 500) {
        // The server will never take this frame: kept aside, not retried.
        const QString reason = AnswerText(reply, status);
        if (!outbox_.MarkRejected(replyKey_, reason)) {
            Failed(QStringLiteral("the outbox cannot be written: ") + outbox_.Error());
            return;
        }
        if (!rejectionSaid_) {
            rejectionSaid_ = true;
            emit problem(QStringLiteral("SiDS forwarding: %1 rejected a frame: %2; rejected "
                                        "frames are kept in %3")
                             .arg(station_.url.host(), reason, outboxPath_));
        }
    } else {
        Failed(status != 0 ? AnswerText(reply, status) : reply->errorString());
        return;
    }
    emit countsChanged();
    if (outbox_.Pending().isEmpty()) {
        emit idle();
    } else {
        SendNext();
    }
}

void SidsForwarder::Failed(const QString& reason) {
    const int delay = nextRetryMs_;
    nextRetryMs_ = std::min(nextRetryMs_ * 2, longestRetryMs_);
    if (!failing_) {
        failing_ = true;
        emit problem(QStringLiteral("SiDS forwarding to %1 stopped (%2): frames wait and go "
                                    "out when it works again")
                         .arg(station_.url.host(), reason));
    }
    emit countsChanged();
    retry_.start(delay);
    emit retryScheduled(delay);
}

}  // namespace orventa
