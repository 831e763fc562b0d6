// Reading a range of the archive for a chart: the span of its beacons, the
// hours of a range and its beacons, with their bounds, order, missing
// values, limit and failures, on the archive worked out by hand
// (hand_archive.h).

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <vector>

#include "archive/hand_archive.h"
#include "archive/telemetry_archive.h"

namespace orventa {
namespace {

using testing::HandFrames;
using testing::kAntTemp;
using testing::kHandChannels;
using testing::kHandHours;
using testing::kHour10;
using testing::kHour11;
using testing::kHour13;
using testing::kNbReset;
using testing::kPanelTemp;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The hand archive's reception times as seconds since 1970, in time order:
// 10:00:00.000, 10:20:00.250, 10:59:59.999, 11:00:00.000, 13:30:00.500 and
// 13:45:00.000 of 2026-06-21.
constexpr double kT1 = 1782036000;
constexpr double kT2 = 1782037200.25;
constexpr double kT3 = 1782039599.999;
constexpr double kT4 = 1782039600;
constexpr double kT5 = 1782048600.5;
constexpr double kT6 = 1782049500;

class ArchiveSeriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(archive_.Open(Path()), QString());
        ASSERT_EQ(archive_.AddFrames(HandFrames()), 6) << archive_.Error().toStdString();
    }
    QString Path() const { return dir_.filePath(QStringLiteral("archive.sqlite")); }

    // Runs a statement on a connection of the test's own.
    void Sql(const QString& statement) {
        const QString name = QStringLiteral("series-test");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(Path());
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QTemporaryDir dir_;
    TelemetryArchive archive_;
};

TEST_F(ArchiveSeriesTest, SpanIsTheFirstAndLastBeacon) {
    const auto span = archive_.BeaconSpan();
    ASSERT_TRUE(span.has_value()) << archive_.Error().toStdString();
    EXPECT_EQ(span->first, kT1);
    EXPECT_EQ(span->second, kT6);
}

// Both bounds are included; a bound read back from a beacon's seconds is that
// beacon's millisecond; beacons come in time order whatever order they were
// archived in.
TEST_F(ArchiveSeriesTest, BeaconsOfARangeComeInTimeOrderWithBothEnds) {
    struct Case {
        const char* name;
        double from;
        double to;
        std::vector<double> seconds;
    };
    const Case cases[] = {
        {"the whole day", 1782000000, 1782086399.999, {kT1, kT2, kT3, kT4, kT5, kT6}},
        {"from one beacon's time to another's", kT2, kT4, {kT2, kT3, kT4}},
        {"a millisecond inside both", kT2 + 0.001, kT4 - 0.001, {kT3}},
        {"ends within a millisecond", kT2 + 0.0005, kT3 - 0.0005, {}},
        {"a single beacon's time", kT3, kT3, {kT3}},
        {"from after to", kT4, kT2, {}},
        {"before the first", 0, kT1 - 0.001, {}},
        {"without ends", -kInfinity, kInfinity, {kT1, kT2, kT3, kT4, kT5, kT6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveBeacons beacons;
        EXPECT_EQ(archive_.RangeBeacons({kNbReset}, c.from, c.to, 100, beacons),
                  static_cast<qint64>(c.seconds.size()))
            << archive_.Error().toStdString();
        EXPECT_EQ(beacons.seconds, c.seconds);
        ASSERT_EQ(beacons.channels.size(), 1U);
        EXPECT_EQ(beacons.channels[0].size(), c.seconds.size());
    }
}

// The channels come in the order asked, also twice the same.
TEST_F(ArchiveSeriesTest, BeaconsHoldTheChannelsAsked) {
    ArchiveBeacons beacons;
    ASSERT_EQ(
        archive_.RangeBeacons({kPanelTemp, kNbReset, kAntTemp, kNbReset}, kT1, kT6, 6, beacons), 6);
    const std::vector<std::vector<double>> expected = {
        {-2.5, 1.25, 0.5, 3, -1, -3},
        {5, 9, 1, 4, 2, 6},
        {100, 300, 200, 1000, 10, 20},
        {5, 9, 1, 4, 2, 6},
    };
    EXPECT_EQ(beacons.channels, expected);
}

// Hours are those that begin within the range and hold beacons (12:00 holds
// none).
TEST_F(ArchiveSeriesTest, HoursOfARangeBeginWithinIt) {
    struct Case {
        const char* name;
        double from;
        double to;
        std::vector<double> hours;
    };
    const Case cases[] = {
        {"the whole day", 1782000000, 1782086399.999, {kHour10, kHour11, kHour13}},
        {"from an hour's start to another's", kHour10, kHour11, {kHour10, kHour11}},
        {"a millisecond after the first start", kHour10 + 0.001, kHour13, {kHour11, kHour13}},
        {"to a millisecond before 13:00", kHour10, kHour13 - 0.001, {kHour10, kHour11}},
        {"within hour 10", kHour10 + 60, kHour10 + 3000, {}},
        {"without ends", -kInfinity, kInfinity, {kHour10, kHour11, kHour13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveHours hours;
        ASSERT_TRUE(archive_.RangeHours({kAntTemp}, c.from, c.to, hours))
            << archive_.Error().toStdString();
        EXPECT_EQ(hours.hourSeconds, c.hours);
        EXPECT_EQ(hours.beacons.size(), c.hours.size());
        ASSERT_EQ(hours.channels.size(), 1U);
        EXPECT_EQ(hours.channels[0].size(), c.hours.size());
    }
    ArchiveHours all;
    ASSERT_TRUE(archive_.RangeHours(kHandChannels, kHour10, kHour13, all));
    testing::ExpectHandHours(all, kHandHours);
}

// A value the archive holds no number for comes as NaN.
TEST_F(ArchiveSeriesTest, MissingValuesAreNaN) {
    Sql(
        QStringLiteral("UPDATE beacons SET c037_a_ant_temp = NULL WHERE rx_time = "
                       "'2026-06-21 10:20:00.250'"));
    Sql(
        QStringLiteral("UPDATE beacon_hours SET c037_a_ant_temp = NULL, c037_a_ant_temp_min = "
                       "NULL, c037_a_ant_temp_max = NULL WHERE hour = '2026-06-21 11:00:00.000'"));
    ArchiveBeacons beacons;
    ASSERT_EQ(archive_.RangeBeacons({kAntTemp, kNbReset}, kT1, kT3, 10, beacons), 3);
    ASSERT_EQ(beacons.channels[0].size(), 3U);
    EXPECT_EQ(beacons.channels[0][0], 100);
    EXPECT_TRUE(std::isnan(beacons.channels[0][1]));
    EXPECT_EQ(beacons.channels[0][2], 200);
    EXPECT_EQ(beacons.channels[1], (std::vector<double>{5, 9, 1}));

    ArchiveHours hours;
    ASSERT_TRUE(archive_.RangeHours({kAntTemp}, kHour10, kHour13, hours));
    ASSERT_EQ(hours.channels[0].size(), 3U);
    const HourValues& hour11 = hours.channels[0][1];
    EXPECT_TRUE(std::isnan(hour11.mean) && std::isnan(hour11.minimum) &&
                std::isnan(hour11.maximum));
    EXPECT_EQ(hours.beacons[1], 1);
    EXPECT_EQ(hours.channels[0][2].mean, 15);
}

// Up to the limit the beacons come; beyond it none, and one more than the
// limit says so.
TEST_F(ArchiveSeriesTest, LimitLeavesTheBeaconsOfALargerRangeOut) {
    struct Case {
        double from;
        qint64 limit;
        qint64 count;
        std::size_t beacons;
    };
    const Case cases[] = {
        {kT1, 6, 6, 6}, {kT1, 100, 6, 6}, {kT1, 5, 6, 0}, {kT1, 2, 3, 0},
        {kT1, 0, 1, 0}, {kT5, 2, 2, 2},   {kT5, 1, 2, 0}, {kT6 + 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << ", limit " << c.limit);
        ArchiveBeacons beacons;
        EXPECT_EQ(archive_.RangeBeacons({kNbReset}, c.from, kT6, c.limit, beacons), c.count);
        EXPECT_EQ(beacons.seconds.size(), c.beacons);
        for (const auto& values : beacons.channels) {
            EXPECT_EQ(values.size(), c.beacons);
        }
    }
}

// A channel or bound that is none, or a closed archive, is a failure the
// archive names; what was read before is gone from out.
TEST_F(ArchiveSeriesTest, FailuresSayWhy) {
    struct Case {
        const char* name;
        QList<int> channels;
        double from;
        const char* error;
    };
    const Case cases[] = {
        {"channel 101", {kNbReset, 101}, kT1, "no channel 101"},
        {"channel -1", {-1}, kT1, "no channel -1"},
        {"no start", {kNbReset}, kNaN, "two times"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveHours hours;
        hours.hourSeconds = {1};
        EXPECT_FALSE(archive_.RangeHours(c.channels, c.from, kT6, hours));
        EXPECT_TRUE(archive_.Error().contains(QLatin1String(c.error)))
            << archive_.Error().toStdString();
        EXPECT_TRUE(hours.hourSeconds.empty());
        ArchiveBeacons beacons;
        beacons.seconds = {1};
        EXPECT_EQ(archive_.RangeBeacons(c.channels, c.from, kT6, 10, beacons), -1);
        EXPECT_TRUE(archive_.Error().contains(QLatin1String(c.error)))
            << archive_.Error().toStdString();
        EXPECT_TRUE(beacons.seconds.empty());
    }
    archive_.Close();
    ArchiveHours hours;
    ArchiveBeacons beacons;
    EXPECT_FALSE(archive_.RangeHours({kNbReset}, kT1, kT6, hours));
    EXPECT_EQ(archive_.RangeBeacons({kNbReset}, kT1, kT6, 10, beacons), -1);
    EXPECT_FALSE(archive_.BeaconSpan().has_value());
    EXPECT_TRUE(archive_.Error().contains(QStringLiteral("not open")));
}

// An archive without beacons (frames of other kinds only) has no span, no
// hours and no beacons, and says no error.
TEST(ArchiveSeriesEmptyTest, EmptyArchiveHasNothingToShow) {
    QTemporaryDir dir;
    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(dir.filePath(QStringLiteral("archive.sqlite"))), QString());
    ArchiveFrame other = testing::HandFrame(testing::kLateBeacon);
    other.bytes[36] = 3;  // another frame type
    ASSERT_EQ(archive.AddFrames({other}), 1);
    EXPECT_FALSE(archive.BeaconSpan().has_value());
    EXPECT_EQ(archive.Error(), QString());
    ArchiveHours hours;
    EXPECT_TRUE(archive.RangeHours({kNbReset}, -kInfinity, kInfinity, hours));
    EXPECT_TRUE(hours.hourSeconds.empty());
    ArchiveBeacons beacons;
    EXPECT_EQ(archive.RangeBeacons({kNbReset}, -kInfinity, kInfinity, 10, beacons), 0);
    EXPECT_TRUE(beacons.seconds.empty());
    EXPECT_EQ(archive.Error(), QString());
}

}  // namespace
}  // namespace orventa
