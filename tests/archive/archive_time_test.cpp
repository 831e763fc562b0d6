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

}  // namespace
}  // namespace orventa
