// The archive's hours (beacon_hours): each hour's beacons and each channel's
// mean, least and greatest value, kept up to date as beacons come, checked
// against an archive worked out by hand (hand_archive.h).

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>
#include <cmath>

#include "archive/hand_archive.h"
#include "archive/hand_receptions.h"
#include "archive/telemetry_archive.h"

namespace orventa {
namespace {

using testing::HandFrame;
using testing::HandFrames;
using testing::kHandChannels;
using testing::kHandHours;
using testing::kHandHoursWithLate;
using testing::kLateBeacon;

// 2026-06-21 00:00:00.000 and 23:59:59.999 UTC.
constexpr double kDayStart = 1782000000;
constexpr double kDayEnd = 1782086399.999;

// Runs a statement on a connection of the test's own; the first row.
QSqlRecord Sql(const QString& path, const QString& statement) {
    static int next = 0;
    const QString name = QStringLiteral("hours-test-%1").arg(next++);
    QSqlRecord row;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(statement))
            << statement.toStdString() << ": " << query.lastError().text().toStdString();
        if (query.next()) {
            row = query.record();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return row;
}

ArchiveHours DayHours(TelemetryArchive& archive) {
    ArchiveHours hours;
    EXPECT_TRUE(archive.RangeHours(kHandChannels, kDayStart, kDayEnd, hours))
        << archive.Error().toStdString();
    return hours;
}

// However the beacons come, in batches of any size, the hours are those
// worked out by hand; the same beacons again change nothing, and one more
// beacon changes its own hour only.
TEST(ArchiveHoursTest, HoursHoldTheMeanLeastAndGreatestValueOfTheirBeacons) {
    struct Case {
        const char* name;
        qsizetype batch;
    };
    const Case cases[] = {{"all at once", 6}, {"one a batch", 1}, {"four, then two", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(dir.filePath(QStringLiteral("archive.sqlite"))), QString());
        const QList<ArchiveFrame> frames = HandFrames();
        for (qsizetype at = 0; at < frames.size(); at += c.batch) {
            const QList<ArchiveFrame> batch = frames.mid(at, c.batch);
            ASSERT_EQ(archive.AddFrames(batch), batch.size()) << archive.Error().toStdString();
        }
        testing::ExpectHandHours(DayHours(archive), kHandHours);

        EXPECT_EQ(archive.AddFrames(frames), 0);
        testing::ExpectHandHours(DayHours(archive), kHandHours);

        EXPECT_EQ(archive.AddFrames({HandFrame(kLateBeacon)}), 1);
        testing::ExpectHandHours(DayHours(archive), kHandHoursWithLate);
    }
}

// Dashboards read the hours by the beacons' column names with "_min" and
// "_max" behind them.
TEST(ArchiveHoursTest, HourColumnsAreNamedAfterTheBeaconsColumns) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(path), QString());
    ASSERT_EQ(archive.AddFrames(HandFrames()), 6);
    const QSqlRecord row = Sql(
        path, QStringLiteral("SELECT beacons, c003_nb_reset, c003_nb_reset_min, c003_nb_reset_max, "
                             "c100_panel_temp_6, c100_panel_temp_6_min, c100_panel_temp_6_max "
                             "FROM beacon_hours WHERE hour = '2026-06-21 10:00:00.000'"));
    const double expected[] = {3, 5, 1, 9, -0.25, -2.5, 1.25};
    ASSERT_EQ(row.count(), 7);
    for (int i = 0; i < row.count(); ++i) {
        SCOPED_TRACE(row.fieldName(i).toStdString());
        EXPECT_DOUBLE_EQ(row.value(i).toDouble(), expected[i]);
    }
    // A minimum and a maximum for every one of the 101 channels.
    EXPECT_EQ(Sql(path, QStringLiteral("SELECT count(*) FROM pragma_table_info('beacon_hours') "
                                       "WHERE name LIKE 'c%\\_min' ESCAPE '\\' AND type = 'REAL'"))
                  .value(0)
                  .toInt(),
              101);
    EXPECT_EQ(Sql(path, QStringLiteral("SELECT count(*) FROM pragma_table_info('beacon_hours') "
                                       "WHERE name LIKE 'c%\\_max' ESCAPE '\\' AND type = 'REAL'"))
                  .value(0)
                  .toInt(),
              101);
}

// A beacon without a value of a channel (NULL, as another program may have
// written it) counts in its hour's beacons but not in that channel's
// values.
TEST(ArchiveHoursTest, ValuesTheBeaconsLackAreLeftOut) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(path), QString());
    ASSERT_EQ(archive.AddFrames(HandFrames()), 6);
    // A Ant Temp 300 of 10:20 and both of hour 13 (10 and 20) gone; the late
    // beacon makes hour 10 anew.
    Sql(path, QStringLiteral("UPDATE beacons SET c037_a_ant_temp = NULL WHERE rx_time IN "
                             "('2026-06-21 10:20:00.250', '2026-06-21 13:30:00.500', "
                             "'2026-06-21 13:45:00.000')"));
    ASSERT_EQ(archive.AddFrames({HandFrame(kLateBeacon)}), 1);
    ArchiveHours hours = DayHours(archive);
    ASSERT_EQ(hours.beacons.size(), 3U);
    EXPECT_EQ(hours.beacons[0], 4);
    // 100, 200 and 0.
    testing::ExpectHourValues(hours.channels[1][0], {100, 0, 200});
    // Hour 13 still as it was made before the values went.
    testing::ExpectHourValues(hours.channels[1][2], {15, 10, 20});
    testing::ExpectHourValues(hours.channels[0][2], {4, 2, 6});
}

// Other stations' receptions of a beacon within seconds of it are
// receptions, not beacons: the hours count each beacon once, and the view
// of receptions says who heard it when. A frame sent again half a minute
// later is a beacon of its own.
TEST(ArchiveHoursTest, ReceptionsOfOneBeaconCountOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(path), QString());
    ASSERT_EQ(archive.AddFrames(HandFrames()), 6);
    for (const testing::HandReception& reception : testing::kHandReceptions) {
        SCOPED_TRACE(reception.time);
        EXPECT_EQ(archive.AddFrames({testing::HandReceptionFrame(reception)}), reception.added)
            << archive.Error().toStdString();
    }
    EXPECT_EQ(Sql(path, QStringLiteral("SELECT count(*) FROM beacons")).value(0).toInt(),
              testing::kBeaconsHeard);
    EXPECT_EQ(Sql(path, QStringLiteral("SELECT count(*) FROM receptions")).value(0).toInt(),
              testing::kReceptionsHeard);
    const ArchiveHours hours = DayHours(archive);
    const testing::HandHour expected[] = {kHandHours[0], kHandHours[1], testing::kHour13Heard};
    testing::ExpectHandHours(hours, expected);
    EXPECT_EQ(Sql(path, QStringLiteral("SELECT group_concat(who, ',') FROM (SELECT "
                                       "coalesce(station, '?') || ' ' || source || ' ' || time "
                                       "AS who FROM beacon_receptions WHERE beacon_time = "
                                       "'2026-06-21 11:00:00.000' ORDER BY time)"))
                  .value(0)
                  .toString(),
              QLatin1String(testing::kHeardAt11));

    // All of it again, in one batch: nothing new.
    QList<ArchiveFrame> again = HandFrames();
    for (const testing::HandReception& reception : testing::kHandReceptions) {
        again.append(testing::HandReceptionFrame(reception));
    }
    EXPECT_EQ(archive.AddFrames(again), 0);
    testing::ExpectHandHours(DayHours(archive), expected);
}

}  // namespace
}  // namespace orventa
