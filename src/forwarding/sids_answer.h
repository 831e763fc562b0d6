#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace orventa {

// What a SiDS server's answer to one frame means for it.
struct SidsAnswer {
    enum class Verdict {
        Delivered,  // 2xx
        Rejected,   // a 4xx other than 408 and 429: final
        Retry,      // anything else: the same frame again later
    };
    Verdict verdict = Verdict::Retry;
    // Retry: the wait the server asked for with Retry-After, at most
    // kLongestServerDelayMs; -1 when it asked for none (the growing delay
    // then applies).
    qint64 serverDelayMs = -1;
    // For the user: the status and what the server said, e.g.
    // "HTTP 503 Service Unavailable (down for maintenance)".
    QString text;
};

// The longest Retry-After followed: an hour.
inline constexpr qint64 kLongestServerDelayMs = 3600 * 1000;

// The parts of an answer that count. status 0: no HTTP answer came, and
// networkError says why. retryAfter: delta-seconds or an HTTP-date (then
// against now). location: where a 3xx points; redirections are never
// followed (the frame would be posted elsewhere than SIDS_URL says), they
// are failures retried like a 5xx whose text names that address.
struct SidsReply {
    int status = 0;
    QString networkError;
    QString reasonPhrase;
    QByteArray body;  // its start
    QByteArray retryAfter;
    QByteArray location;
};
SidsAnswer JudgeSidsAnswer(const SidsReply& reply, const QDateTime& now);

// The wait of a Retry-After value in milliseconds, capped; -1 when the value
// is neither delta-seconds nor an HTTP-date.
qint64 RetryAfterMs(const QByteArray& value, const QDateTime& now);

}  // namespace orventa
