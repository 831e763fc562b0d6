// The archive's hours and a chart's reading of a range in a PostgreSQL
// database: the archive worked out by hand (hand_archive.h) gives there
// what it gives in an SQLite file, and an archive of schema version 3 gains
// its hours' least and greatest values.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cmath>
#include <vector>

#include "archive/archive_target.h"
#include "archive/hand_archive.h"
#include "archive/hand_receptions.h"
#include "archive/telemetry_archive.h"
#include "decoding/record_store.h"
#include "support/postgres_suite.h"

namespace orventa {
namespace {

using testing::HandFrame;
using testing::HandFrames;
using testing::kAntTemp;
using testing::kHandChannels;
using testing::kHandHours;
using testing::kHandHoursWithLate;
using testing::kLateBeacon;
using testing::kPanelTemp;

// 2026-06-21 00:00:00.000 and 23:59:59.999 UTC.
constexpr double kDayStart = 1782000000;
constexpr double kDayEnd = 1782086399.999;

// One server for the suite; each test works in a database of its own.
class PostgresArchiveSeriesTest : public testing::PostgresSuite {
  protected:
    // The first value of a statement's first row as text, or "(failed: …)".
    static QString Ask(const QString& database, const QString& statement) {
        QStringList rows;
        const QString why = Exec(database, statement, &rows);
        if (!why.isEmpty()) {
            return QStringLiteral("(failed: %1)").arg(why);
        }
        return rows.value(0);
    }

    // A new empty database of the name, and the archive's target for it.
    static ArchiveTarget NewTarget(const QString& name) {
        NewDatabase(name);
        return TargetOf(name);
    }

    static ArchiveHours DayHours(TelemetryArchive& archive) {
        ArchiveHours hours;
        EXPECT_TRUE(archive.RangeHours(kHandChannels, kDayStart, kDayEnd, hours))
            << archive.Error().toStdString();
        return hours;
    }

};

// The hours, the span and the beacons of a range as the SQLite archive's
// tests have them; a missing value is NaN.
TEST_F(PostgresArchiveSeriesTest, HandArchiveReadsAsInSqlite) {
    const ArchiveTarget target = NewTarget(QStringLiteral("series_hand"));
    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(target), QString());
    ASSERT_EQ(archive.AddFrames(HandFrames()), 6) << archive.Error().toStdString();
    testing::ExpectHandHours(DayHours(archive), kHandHours);
    EXPECT_EQ(archive.AddFrames(HandFrames()), 0);
    testing::ExpectHandHours(DayHours(archive), kHandHours);
    ASSERT_EQ(archive.AddFrames({HandFrame(kLateBeacon)}), 1);
    testing::ExpectHandHours(DayHours(archive), kHandHoursWithLate);

    // 10:00:00.000 and 13:45:00.000.
    const auto span = archive.BeaconSpan();
    ASSERT_TRUE(span.has_value()) << archive.Error().toStdString();
    EXPECT_EQ(span->first, 1782036000);
    EXPECT_EQ(span->second, 1782049500);

    ASSERT_EQ(Exec(target.database, {QStringLiteral("UPDATE beacons SET c037_a_ant_temp = NULL "
                                                    "WHERE rx_time = '2026-06-21 10:40:00.000'")}),
              QString());
    // From 10:20:00.250 to 11:00:00.000, both included.
    ArchiveBeacons beacons;
    ASSERT_EQ(archive.RangeBeacons({kPanelTemp, kAntTemp}, 1782037200.25, 1782039600, 4, beacons),
              4)
        << archive.Error().toStdString();
    EXPECT_EQ(beacons.seconds,
              (std::vector<double>{1782037200.25, 1782038400, 1782039599.999, 1782039600}));
    ASSERT_EQ(beacons.channels.size(), 2U);
    EXPECT_EQ(beacons.channels[0], (std::vector<double>{1.25, -4.5, 0.5, 3}));
    ASSERT_EQ(beacons.channels[1].size(), 4U);
    EXPECT_EQ(beacons.channels[1][0], 300);
    EXPECT_TRUE(std::isnan(beacons.channels[1][1]));
    EXPECT_EQ(beacons.channels[1][3], 1000);

    EXPECT_EQ(archive.RangeBeacons({kPanelTemp}, 1782037200.25, 1782039600, 2, beacons), 3);
    EXPECT_TRUE(beacons.seconds.empty());
}

// Schema version 5 on PostgreSQL: an archive as version 4 left it, with
// another station's reception of a beacon 4 ms later kept as a beacon of
// its own, gets typed times and receptions, and the two are one beacon.
TEST_F(PostgresArchiveSeriesTest, Version4ReceptionsBecomeOneBeacon) {
    const ArchiveTarget target = NewTarget(QStringLiteral("series_v4"));
    {
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(target), QString());
        ASSERT_EQ(archive.AddFrames(HandFrames()), 6) << archive.Error().toStdString();
    }
    // Back to the form of version 4.
    const QString text = QStringLiteral(
        "ALTER TABLE %1 ALTER COLUMN %2 TYPE text COLLATE \"C\" USING "
        "to_char(%2 AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS')");
    QStringList channels;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        channels << TelemetryArchive::ChannelColumn(ch);
    }
    ASSERT_EQ(
        Exec(target.database,
             {QStringLiteral("DROP VIEW beacon_receptions"), QStringLiteral("DROP VIEW beacon_view"),
              QStringLiteral("ALTER TABLE frames ADD COLUMN station TEXT, ADD COLUMN source TEXT"),
              QStringLiteral("UPDATE frames f SET station = nullif(r.station, ''), source = "
                             "r.source FROM receptions r WHERE r.frame_id = f.id"),
              QStringLiteral("DROP TABLE receptions"),
              QStringLiteral("ALTER TABLE frames DROP COLUMN digest"),
              text.arg(QStringLiteral("frames"), QStringLiteral("rx_time")),
              text.arg(QStringLiteral("beacons"), QStringLiteral("rx_time")),
              text.arg(QStringLiteral("beacon_hours"), QStringLiteral("hour")),
              QStringLiteral("ALTER TABLE frames ADD CONSTRAINT frames_rx_time_frame_key "
                             "UNIQUE (rx_time, frame)"),
              QStringLiteral("CREATE VIEW beacon_view AS SELECT CAST(b.rx_time AS TIMESTAMP) AS "
                             "time, f.station, f.source FROM beacons b JOIN frames f ON f.id = "
                             "b.frame_id"),
              QStringLiteral("INSERT INTO frames (rx_time, station, source, frame) SELECT "
                             "'2026-06-21 10:00:00.004', 'DK0XYZ', 'live', frame FROM frames "
                             "WHERE rx_time = '2026-06-21 10:00:00.000'"),
              QStringLiteral("INSERT INTO beacons SELECT (SELECT id FROM frames WHERE rx_time = "
                             "'2026-06-21 10:00:00.004'), '2026-06-21 10:00:00.004', ") +
                  channels.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM beacons WHERE rx_time = '2026-06-21 10:00:00.000'"),
              QStringLiteral("UPDATE beacon_hours SET beacons = beacons + 1 WHERE hour = "
                             "'2026-06-21 10:00:00.000'"),
              QStringLiteral("UPDATE schema_version SET version = 4")}),
        QString());
    ASSERT_EQ(Ask(target.database, QStringLiteral("SELECT count(*) FROM beacons")),
              QStringLiteral("7"));

    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(target), QString());
    EXPECT_EQ(archive.SchemaVersion(), 5);
    EXPECT_EQ(Ask(target.database, QStringLiteral("SELECT count(*) FROM beacons")),
              QStringLiteral("6"));
    EXPECT_EQ(Ask(target.database, QStringLiteral("SELECT count(*) FROM receptions")),
              QStringLiteral("7"));
    EXPECT_EQ(Ask(target.database,
                  QStringLiteral("SELECT string_agg(pg_typeof(rx_time)::text, ',') FROM "
                                 "(SELECT rx_time FROM frames LIMIT 1) AS f")),
              QStringLiteral("timestamp with time zone"));
    testing::ExpectHandHours(DayHours(archive), kHandHours);
    EXPECT_EQ(archive.AddFrames(HandFrames()), 0);
    ASSERT_EQ(archive.AddFrames({HandFrame(kLateBeacon)}), 1);
    testing::ExpectHandHours(DayHours(archive), kHandHoursWithLate);
}

// The hand-made receptions as in SQLite: the same beacons, receptions and
// hours.
TEST_F(PostgresArchiveSeriesTest, ReceptionsOfOneBeaconCountOnce) {
    const ArchiveTarget target = NewTarget(QStringLiteral("series_receptions"));
    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(target), QString());
    ASSERT_EQ(archive.AddFrames(HandFrames()), 6);
    for (const testing::HandReception& reception : testing::kHandReceptions) {
        SCOPED_TRACE(reception.time);
        EXPECT_EQ(archive.AddFrames({testing::HandReceptionFrame(reception)}), reception.added)
            << archive.Error().toStdString();
    }
    EXPECT_EQ(Ask(target.database, QStringLiteral("SELECT count(*) FROM beacons")).toInt(),
              testing::kBeaconsHeard);
    EXPECT_EQ(Ask(target.database, QStringLiteral("SELECT count(*) FROM receptions")).toInt(),
              testing::kReceptionsHeard);
    const testing::HandHour expected[] = {kHandHours[0], kHandHours[1], testing::kHour13Heard};
    testing::ExpectHandHours(DayHours(archive), expected);
    EXPECT_EQ(Ask(target.database,
                  QStringLiteral("SELECT string_agg(coalesce(station, '?') || ' ' || source || "
                                 "' ' || to_char(time AT TIME ZONE 'UTC', "
                                 "'YYYY-MM-DD HH24:MI:SS.MS'), ',' ORDER BY time) FROM "
                                 "beacon_receptions WHERE beacon_time = "
                                 "'2026-06-21 11:00:00.000+00'")),
              QLatin1String(testing::kHeardAt11));
}

}  // namespace
}  // namespace orventa
