/*
 * Decides what a server's reply means for the frame that was posted. JudgeSidsAnswer starts from
 * the default verdict, Retry, and only a 2xx or a final 4xx moves it from there, so an unforeseen
 * status costs a later attempt and not the frame. RetryAfterMs supplies the wait for the statuses
 * that may ask for one. The functions keep no state and take the current time as an argument.
 */
#include "forwarding/sids_answer.h"

#include <algorithm>

namespace orventa {

namespace {

// What the status line quotes of a server's answer.
constexpr qsizetype kQuotedAnswer = 200;

QString AnswerText(const SidsReply& reply) {
    QString text = QStringLiteral("HTTP %1").arg(reply.status);
    if (!reply.reasonPhrase.isEmpty()) {
        text += u' ' + reply.reasonPhrase;
    }
    const QString body = QString::fromUtf8(reply.body.left(kQuotedAnswer)).simplified();
    if (!body.isEmpty()) {
        text += QStringLiteral(" (") + body + u')';
    }
    return text;
}

// Whole seconds read as seconds, others stay exact: 90000 gives "90 s", 1500 gives "1500 ms".
QString Duration(qint64 ms) {
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

}  // namespace

qint64 RetryAfterMs(const QByteArray& value, const QDateTime& now) {
    const QByteArray text = value.trimmed();
    if (text.isEmpty()) {
        return -1;
    }
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Digits beyond the cap's are no arithmetic, only a long wait.
        qsizetype first = 0;
        // Stops before the last digit, so that "000" still leaves "0"; "0000120" leaves "120",
        // which gives 120000 ms.
        while (first < text.size() - 1 && text[first] == '0') {
            ++first;
        }
        if (text.size() - first > 7) {
            return kLongestServerDelayMs;
        }
        // At most seven digits are left, so the product stays far below the qint64 limit; 7200
        // gives 7200000 and is cut to 3600000.
        return std::min(text.mid(first).toLongLong() * 1000, kLongestServerDelayMs);
    }
    // IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT"; Qt reads the zone only
    // as an offset.
    QString date = QString::fromLatin1(text);
    if (!date.endsWith(QLatin1String(" GMT"))) {
        return -1;
    }
    date.chop(3);
    const QDateTime when = QDateTime::fromString(date + QStringLiteral("+0000"), Qt::RFC2822Date);
    if (!when.isValid()) {
        return -1;
    }
    // A date already past gives 0 and not a negative number, which would read as no wait asked
    // for.
    return std::clamp(now.msecsTo(when), qint64(0), kLongestServerDelayMs);
}

SidsAnswer JudgeSidsAnswer(const SidsReply& reply, const QDateTime& now) {
    SidsAnswer answer;
    const int status = reply.status;
    if (status == 0) {
        answer.text = reply.networkError.isEmpty() ? QStringLiteral("no answer") : reply.networkError;
        return answer;
    }
    answer.text = AnswerText(reply);
    if (status >= 200 && status < 300) {
        answer.verdict = SidsAnswer::Verdict::Delivered;
    } else if (status == 408 || status == 429 || status == 503) {
        // These three are tested before the 4xx range, which would otherwise reject 408 and 429
        // for good.
        answer.serverDelayMs = RetryAfterMs(reply.retryAfter, now);
        if (answer.serverDelayMs >= 0) {
            answer.text += QStringLiteral("; the server asks to wait %1").arg(Duration(answer.serverDelayMs));
        }
    } else if (status >= 400 && status < 500) {
        answer.verdict = SidsAnswer::Verdict::Rejected;
    } else if (status >= 300 && status < 400) {
        answer.text += reply.location.isEmpty()
                           ? QStringLiteral("; the server points elsewhere without saying where, "
                                            "and SIDS_URL may need correcting")
                           : QStringLiteral("; the server points to %1, which is not followed: "
                                            "SIDS_URL may need correcting")
                                 .arg(QString::fromUtf8(reply.location.left(kQuotedAnswer)));
    }
    return answer;
}

}  // namespace orventa
