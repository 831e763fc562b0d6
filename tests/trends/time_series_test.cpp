// Telemetry over time: records placed at their reception times (seconds
// since 1970 worked out by hand), the line broken between passes, and the
// figures of the range in view.

#include "trends/time_series.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orventa {
namespace {

// 2026-06-21 10:00:00 UTC, as calendar.timegm gives it.
constexpr double k10h = 1782036000;

TEST(TimeSeriesTest, ReceptionTimesOfEverySourceBecomeSecondsSince1970) {
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"2026-06-21 10:00:00.250 UTC", k10h + 0.25},  // a KISS log
        {"2026-06-21 10:00:00.250", k10h + 0.25},      // the live clock
        {"2026-06-21 10:00:00", k10h},                 // a SatNOGS export
        {"2026-06-21 23:59:59.999", 1782086399.999},
        {"2026-06-22 00:00:00.000 UTC", 1782086400},
        {"2026-06-22.250 UTC", 1782086400.25},  // the old form of the day's first second
        {"", std::nullopt},
        {"2026-02-30 10:00:00", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> seconds = ReceptionSeconds(QString::fromLatin1(c.text));
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds) {
            EXPECT_NEAR(*seconds, *c.seconds, 1e-6);
        }
    }
}

// Two passes of beacons ten seconds apart, 90 minutes between them: the
// points keep their records' numbers, and the line breaks before the second
// pass; a record without a time that can be read is left out.
TEST(TimeSeriesTest, RecordsAtTheirTimesWithTheLineBrokenBetweenPasses) {
    RecordStore store;
    const char* times[] = {"2026-06-21 10:00:00.000 UTC", "2026-06-21 10:00:10.000 UTC",
                           "2026-06-21 10:00:20.000 UTC", "not a time",
                           "2026-06-21 11:30:00.000 UTC", "2026-06-21 11:30:10.000 UTC"};
    for (int n = 1; n <= 6; ++n) {
        store.Slot(n).RxTime = QString::fromLatin1(times[n - 1]);
        store.Slot(n).Values[13] = 7.0 + n / 10.0;
    }
    store.RecordCount = 6;
    const TimeSeries series = BuildTimeSeries(store, 13);
    ASSERT_EQ(series.points.size(), 5u);
    const double seconds[] = {k10h, k10h + 10, k10h + 20, k10h + 5400, k10h + 5410};
    const int records[] = {1, 2, 3, 5, 6};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(series.points[i].seconds, seconds[i]) << i;
        EXPECT_EQ(series.points[i].record, records[i]) << i;
        EXPECT_DOUBLE_EQ(series.points[i].value, 7.0 + records[i] / 10.0) << i;
    }
    EXPECT_EQ(series.breaks, std::vector<std::size_t>{3});
}

// The usual interval is the median: one gap of a few intervals is no pass
// boundary, a gap of a minute or more beyond five intervals is; so is a
// record older than the one before.
TEST(TimeSeriesTest, BreaksWhereTheGapIsFarAboveTheUsualInterval) {
    const auto points = [](std::initializer_list<double> seconds) {
        std::vector<TimePoint> list;
        for (const double s : seconds) {
            list.push_back({s, 0, 0});
        }
        return list;
    };
    EXPECT_EQ(FindBreaks(points({})), std::vector<std::size_t>{});
    EXPECT_EQ(FindBreaks(points({0})), std::vector<std::size_t>{});
    // Every 10 s, one gap of 40 s: not above 60 s.
    EXPECT_EQ(FindBreaks(points({0, 10, 20, 60, 70})), std::vector<std::size_t>{});
    // Every 10 s, a gap of 61 s breaks.
    EXPECT_EQ(FindBreaks(points({0, 10, 20, 81, 91})), std::vector<std::size_t>{3});
    // Every 60 s: a gap must pass 300 s.
    EXPECT_EQ(FindBreaks(points({0, 60, 120, 420, 480, 781, 841})), std::vector<std::size_t>{5});
    // Back in time.
    EXPECT_EQ(FindBreaks(points({100, 110, 120, 50, 60})), std::vector<std::size_t>{3});
}

TEST(TimeSeriesTest, StatsOfTheRangeInView) {
    TimeSeries series;
    series.points = {{0, 4, 1}, {10, -2, 2}, {20, 7, 3}, {30, NAN, 4}, {40, 1, 5}};
    const std::optional<RangeStats> all = StatsInRange(series, 0, 40);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->count, 4);  // the NaN is no value
    EXPECT_DOUBLE_EQ(all->minimum, -2);
    EXPECT_DOUBLE_EQ(all->maximum, 7);
    EXPECT_DOUBLE_EQ(all->mean, 2.5);
    const std::optional<RangeStats> part = StatsInRange(series, 10, 20);  // ends included
    ASSERT_TRUE(part);
    EXPECT_EQ(part->count, 2);
    EXPECT_DOUBLE_EQ(part->mean, 2.5);
    EXPECT_FALSE(StatsInRange(series, 41, 100).has_value());
}

// A crossing is the first point beyond a limit after one within it, or
// beyond an alarm limit after a warning; staying beyond is no new crossing.
TEST(TimeSeriesTest, CrossingsAreTheFirstPointsBeyondALimit) {
    ChannelLimits limits;
    limits.Set(13, ChannelLimit{std::nullopt, 7.0, 8.0, 9.0});
    TimeSeries series;
    series.channel = 13;
    const double values[] = {7.5, 8.5, 8.6, 9.5, 8.5, 7.5, 6.5, 6.4, 7.5};
    for (int i = 0; i < 9; ++i) {
        series.points.push_back({10.0 * i, values[i], i + 1});
    }
    const auto crossings = CrossingsInRange(series, limits, 0, 80);
    std::vector<std::pair<int, QString>> seen;
    for (const LimitCrossing& crossing : crossings) {
        seen.emplace_back(crossing.point.record, crossing.verdict.text);
    }
    const std::vector<std::pair<int, QString>> expected{
        {2, "above the high warning limit 8"},
        {4, "above the high alarm limit 9"},
        {7, "below the low warning limit 7"},
    };
    EXPECT_EQ(seen, expected);
    // Only those in the range.
    EXPECT_EQ(CrossingsInRange(series, limits, 15, 65).size(), 2u);
    EXPECT_TRUE(CrossingsInRange(series, ChannelLimits(), 0, 80).empty());
}

// Hours of the archive: their lowest and highest values bound the range,
// and their means count as many times as they have beacons.
TEST(TimeSeriesTest, HoursCountWithTheirBeaconsAndTheirExtremes) {
    TimeSeries hours;
    hours.channel = 13;
    hours.points = {{1800, 7.0, 0}, {5400, 8.0, 0}, {9000, NAN, 0}};
    hours.spread = {{6.5, 7.2, 3}, {7.9, 9.5, 1}, {NAN, NAN, 2}};
    const std::optional<RangeStats> stats = StatsInRange(hours, 0, 10000);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->count, 4);  // the third hour gave no value
    EXPECT_DOUBLE_EQ(stats->minimum, 6.5);
    EXPECT_DOUBLE_EQ(stats->maximum, 9.5);
    EXPECT_DOUBLE_EQ(stats->mean, (3 * 7.0 + 8.0) / 4);

    // An hour is judged by the one of its extremes further beyond a limit.
    ChannelLimits limits;
    limits.Set(13, ChannelLimit{6.0, 7.0, 8.0, 9.0});
    EXPECT_DOUBLE_EQ(JudgedValue(hours, limits, 0), 6.5);  // low warning beats nothing
    EXPECT_DOUBLE_EQ(JudgedValue(hours, limits, 1), 9.5);  // high alarm
    hours.spread[0] = {6.9, 8.5, 3};                       // warnings both ways: the high
    EXPECT_DOUBLE_EQ(JudgedValue(hours, limits, 0), 8.5);
    hours.spread[0] = {7.0, 8.0, 3};                       // within: the mean
    EXPECT_DOUBLE_EQ(JudgedValue(hours, limits, 0), 7.0);
    const auto crossings = CrossingsInRange(hours, limits, 0, 10000);
    ASSERT_EQ(crossings.size(), 1u);
    EXPECT_DOUBLE_EQ(crossings[0].point.seconds, 5400);
    EXPECT_DOUBLE_EQ(crossings[0].point.value, 9.5);
    EXPECT_EQ(crossings[0].verdict.text, QStringLiteral("above the high alarm limit 9"));
}

}  // namespace
}  // namespace orventa
