#include "archive/archive_time.h"

#include <gtest/gtest.h>

namespace orventa {
namespace {

struct RxTimeCase {
    const char* given;
    const char* archived;  // nullptr: no time
    bool wholeSecond;
};

TEST(ArchiveTimeTest, ReceptionTimesOfTheSourcesTakeOneForm) {
    const RxTimeCase cases[] = {
        // a SatNOGS export: seconds only
        {"2026-06-21 00:02:17", "2026-06-21 00:02:17.000", true},
        // KISS timestamp records, with and without " UTC"
        {"2026-06-21 00:02:17.350 UTC", "2026-06-21 00:02:17.350", false},
        {"2021-02-03 09:00:00.250", "2021-02-03 09:00:00.250", false},
        {"2024-02-29 23:59:59.999 UTC", "2024-02-29 23:59:59.999", false},
        // a timestamp record without a time of day
        {"2021-02-03.250 UTC", "2021-02-03 00:00:00.250", false},
        // no time
        {"", nullptr, false},
        {"2023-02-29 10:00:00", nullptr, false},      // no such day
        {"2021-02-03 24:00:00.000", nullptr, false},  // no such hour
        {"2021-13-03 09:00:00", nullptr, false},      // no such month
        {"2021-02-03 09:60:00", nullptr, false},      // no such minute
        {"2021-02-03 09:00:0x.250 UTC", nullptr, false},
        {"2021-02-03 09:00:00.250 CET", nullptr, false},
        {"2021-02-03T09:00:00.250", nullptr, false},
        {"2021-02-03 09:00:00.25", nullptr, false},
        {"garbage text of 19c", nullptr, false},
    };
    for (const RxTimeCase& c : cases) {
        SCOPED_TRACE(c.given);
        const auto time = NormaliseRxTime(QString::fromLatin1(c.given));
        if (c.archived == nullptr) {
            EXPECT_FALSE(time.has_value());
            continue;
        }
        ASSERT_TRUE(time.has_value());
        EXPECT_EQ(time->text, QString::fromLatin1(c.archived));
        EXPECT_EQ(time->wholeSecond, c.wholeSecond);
    }
}

struct RangeCase {
    const char* given;
    const char* start;  // nullptr: refused
    const char* end;
};

TEST(ArchiveTimeTest, RangeBoundsCoverAllOfTheTimeTheyName) {
    const RangeCase cases[] = {
        {"2026-06-21", "2026-06-21 00:00:00.000", "2026-06-21 23:59:59.999"},
        {"2026-06-21 12:05", "2026-06-21 12:05:00.000", "2026-06-21 12:05:59.999"},
        {"2026-06-21 12:05:07", "2026-06-21 12:05:07.000", "2026-06-21 12:05:07.999"},
        {"2026-06-21 12:05:07.042", "2026-06-21 12:05:07.042", "2026-06-21 12:05:07.042"},
        {"2026-06-21T12:05", "2026-06-21 12:05:00.000", "2026-06-21 12:05:59.999"},
        {"2026-06-21 12", nullptr, nullptr},
        {"2026-06-31", nullptr, nullptr},
        {"2026-06-21 12:60", nullptr, nullptr},
        {"21.06.2026", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.given);
        const auto start = RangeStart(QString::fromLatin1(c.given));
        const auto end = RangeEnd(QString::fromLatin1(c.given));
        if (c.start == nullptr) {
            EXPECT_FALSE(start.has_value());
            EXPECT_FALSE(end.has_value());
            continue;
        }
        ASSERT_TRUE(start.has_value() && end.has_value());
        EXPECT_EQ(*start, QString::fromLatin1(c.start));
        EXPECT_EQ(*end, QString::fromLatin1(c.end));
    }
}

struct MillisecondCase {
    const char* text;
    qint64 milliseconds;  // from date -u -d TEXT +%s, times 1000, plus the milliseconds
};

// Archive times and milliseconds since 1970 are each other's, both ways.
TEST(ArchiveTimeTest, ArchiveTimesAreMillisecondsSince1970) {
    const MillisecondCase cases[] = {
        {"1970-01-01 00:00:00.000", 0},
        {"1969-12-31 23:59:59.999", -1},
        {"2026-06-21 00:02:17.350", 1782000137350},
        {"2024-02-29 23:59:59.999", 1709251199999},
        {"2000-02-29 12:00:00.000", 951825600000},
        {"1900-03-01 00:00:00.000", -2203891200000},
        // the first and the last time of the form: 719,528 days before 1970,
        // 2,932,897 days after it less a millisecond
        {"0000-01-01 00:00:00.000", -62167219200000},
        {"9999-12-31 23:59:59.999", 253402300799999},
    };
    for (const MillisecondCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ArchiveTimeMilliseconds(QString::fromLatin1(c.text)), c.milliseconds);
        EXPECT_EQ(ArchiveTimeText(c.milliseconds), QString::fromLatin1(c.text));
    }
    // Beyond the form's years: its ends.
    EXPECT_EQ(ArchiveTimeText(-62167219200001), QStringLiteral("0000-01-01 00:00:00.000"));
    EXPECT_EQ(ArchiveTimeText(253402300800000), QStringLiteral("9999-12-31 23:59:59.999"));
}

TEST(ArchiveTimeTest, OtherTextsAreNoArchiveTimes) {
    for (const char* text : {
             "",
             "2026-06-21 00:02:17",       // no milliseconds
             "2026-06-21 00:02:17.35",    // two digits of them
             "2026-06-21T00:02:17.350",   // another separator
             "2026-06-21 00:02:17.350 ",  // one more character
             "2026-06-21 00:02:1x.350",
             "2026-13-01 00:00:00.000",
             "2026-00-01 00:00:00.000",
             "2026-06-00 00:00:00.000",
             "2026-06-31 00:00:00.000",
             "2023-02-29 00:00:00.000",  // no leap year
             "1900-02-29 00:00:00.000",  // nor this one
             "2026-06-21 24:00:00.000",
             "2026-06-21 23:60:00.000",
             "2026-06-21 23:59:60.000",
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ArchiveTimeMilliseconds(QString::fromLatin1(text)).has_value());
    }
}

}  // namespace
}  // namespace orventa
