/*
 * Checks how a server's reply becomes a verdict, a wait and a text, and how a Retry-After value
 * becomes milliseconds. Both tests are tables run against one fixed time, so that waits given as
 * dates come out as exact numbers.
 */
#include "forwarding/sids_answer.h"

#include <gtest/gtest.h>

#include "printers.h"

namespace orventa {
namespace {

// Dates in the tables are measured from this instant: 09:01:30 is 90 s later and gives 90000 ms.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2021-02-03T09:00:00Z"), Qt::ISODate);

TEST(JudgeSidsAnswer, EachKindOfAnswerHasItsVerdictWaitAndText) {
    using V = SidsAnswer::Verdict;
    struct Row {
        SidsReply reply;
        V verdict;
        // -1 means that no wait was taken from the reply, which differs from 0, a wait already
        // over.
        qint64 serverDelayMs;
        QString text;
    };
    // The second field, left empty here, holds the error text; the Connection refused row fills
    // it, with status 0, and so builds its reply by hand.
    const auto reply = [](int status, const char* phrase, const char* retryAfter = "",
                          const char* location = "") {
        return SidsReply{status, {}, QString::fromLatin1(phrase), "answer", retryAfter, location};
    };
    // Retry-After counts in the 429 and 503 rows but not for 404, which is not retried, nor for
    // 500, where 30 still gives -1. The 408 row has a value that cannot be read, and its text then
    // says nothing of a wait.
    const Row table[] = {
        {reply(200, "OK"), V::Delivered, -1, QStringLiteral("HTTP 200 OK (answer)")},
        {reply(201, "Created"), V::Delivered, -1, QStringLiteral("HTTP 201 Created (answer)")},
        {reply(400, "Bad Request"), V::Rejected, -1, QStringLiteral("HTTP 400 Bad Request (answer)")},
        {reply(404, "Not Found", "5"), V::Rejected, -1, QStringLiteral("HTTP 404 Not Found (answer)")},
        {reply(429, "Too Many Requests"), V::Retry, -1,
         QStringLiteral("HTTP 429 Too Many Requests (answer)")},
        {reply(429, "Too Many Requests", "120"), V::Retry, 120000,
         QStringLiteral("HTTP 429 Too Many Requests (answer); the server asks to wait 120 s")},
        {reply(503, "Service Unavailable", "Wed, 03 Feb 2021 09:01:30 GMT"), V::Retry, 90000,
         QStringLiteral("HTTP 503 Service Unavailable (answer); the server asks to wait 90 s")},
        {reply(408, "Request Timeout", "soon"), V::Retry, -1,
         QStringLiteral("HTTP 408 Request Timeout (answer)")},
        {reply(500, "Internal Server Error", "30"), V::Retry, -1,
         QStringLiteral("HTTP 500 Internal Server Error (answer)")},
        {reply(301, "Moved Permanently", "", "https://new.example/api/"), V::Retry, -1,
         QStringLiteral("HTTP 301 Moved Permanently (answer); the server points to "
                        "https://new.example/api/, which is not followed: SIDS_URL may need "
                        "correcting")},
        {reply(307, "Temporary Redirect"), V::Retry, -1,
         QStringLiteral("HTTP 307 Temporary Redirect (answer); the server points elsewhere "
                        "without saying where, and SIDS_URL may need correcting")},
        {SidsReply{0, QStringLiteral("Connection refused"), {}, {}, {}, {}}, V::Retry, -1,
         QStringLiteral("Connection refused")},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.text.toStdString());
        const SidsAnswer answer = JudgeSidsAnswer(row.reply, kNow);
        EXPECT_EQ(answer.verdict, row.verdict);
        EXPECT_EQ(answer.serverDelayMs, row.serverDelayMs);
        EXPECT_EQ(answer.text, row.text);
    }
}

// Retry-After: delta-seconds or an HTTP-date, capped at an hour; anything
// else is no value, and numbers too long for arithmetic are a long wait.
TEST(RetryAfterMs, SecondsAndDatesAreReadAndCapped) {
    // The cap turns 3601 s into 3600000 ms, and a date one day ahead into the same. A date one
    // hour past gives 0 and not a negative wait, since -1 already stands for no value.
    const struct {
        const char* value;
        qint64 ms;
    } table[] = {
        {"0", 0},
        {"1", 1000},
        {" 007 ", 7000},
        {"3600", 3600000},
        {"3601", 3600000},
        {"99999999999999999999999999", 3600000},
        {"Wed, 03 Feb 2021 09:00:10 GMT", 10000},
        {"Wed, 03 Feb 2021 08:00:00 GMT", 0},
        {"Thu, 04 Feb 2021 09:00:00 GMT", 3600000},
        {"", -1},
        {"-5", -1},
        {"1.5", -1},
        {"tomorrow", -1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(RetryAfterMs(row.value, kNow), row.ms);
    }
}

}  // namespace
}  // namespace orventa
