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
#include "archive/telemetry_archive.h"
#include "decoding/record_store.h"
#include "support/postgres_test_server.h"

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
using testing::PostgresTestServer;

// 2026-06-21 00:00:00.000 and 23:59:59.999 UTC.
constexpr double kDayStart = 1782000000;
constexpr double kDayEnd = 1782086399.999;

// One server for the suite; each test works in a database of its own.
class PostgresArchiveSeriesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new PostgresTestServer;
        why_ = server_->Start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!why_.isEmpty()) {
            GTEST_SKIP() << "PostgreSQL server cannot be started here: " << why_.toStdString();
        }
    }

    // Runs statements in a database through a connection of the test's own;
    // the first error, or an empty text.
    static QString Exec(const QString& database, const QStringList& statements) {
        const QString name = QStringLiteral("series-peek");
        QString why;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(server_->SocketFolder());
            db.setPort(server_->Port());
            db.setUserName(server_->User());
            db.setDatabaseName(database);
            if (!db.open()) {
                why = db.lastError().text();
            }
            for (const QString& statement : statements) {
                QSqlQuery query(db);
                if (why.isEmpty() && !query.exec(statement)) {
                    why = statement.left(60) + QStringLiteral(": ") + query.lastError().text();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return why;
    }

    // A new empty database of the name, and the archive's target for it.
    static ArchiveTarget NewDatabase(const QString& name) {
        EXPECT_EQ(Exec(QStringLiteral("postgres"),
                       {QStringLiteral("SET client_min_messages TO warning"),
                        QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name),
                        QStringLiteral("CREATE DATABASE %1").arg(name)}),
                  QString());
        ArchiveTarget target;
        target.kind = ArchiveTarget::Kind::Postgresql;
        target.host = server_->SocketFolder();
        target.port = server_->Port();
        target.user = server_->User();
        target.database = name;
        return target;
    }

    static ArchiveHours DayHours(TelemetryArchive& archive) {
        ArchiveHours hours;
        EXPECT_TRUE(archive.RangeHours(kHandChannels, kDayStart, kDayEnd, hours))
            << archive.Error().toStdString();
        return hours;
    }

    static inline PostgresTestServer* server_ = nullptr;
    static inline QString why_;
};

// The hours, the span and the beacons of a range as the SQLite archive's
// tests have them; a missing value is NaN.
TEST_F(PostgresArchiveSeriesTest, HandArchiveReadsAsInSqlite) {
    const ArchiveTarget target = NewDatabase(QStringLiteral("series_hand"));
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

// Schema version 4 on PostgreSQL: an archive as version 3 left it (the
// hours' means only) gains each hour's least and greatest values.
TEST_F(PostgresArchiveSeriesTest, Version3HoursGainTheirLeastAndGreatestValues) {
    const ArchiveTarget target = NewDatabase(QStringLiteral("series_v3"));
    {
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(target), QString());
        ASSERT_EQ(archive.AddFrames(HandFrames()), 6) << archive.Error().toStdString();
    }
    QStringList dropped;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        for (const char* end : {"_min", "_max"}) {
            dropped << QStringLiteral("DROP COLUMN ") + TelemetryArchive::ChannelColumn(ch) +
                           QLatin1String(end);
        }
    }
    ASSERT_EQ(Exec(target.database, {QStringLiteral("ALTER TABLE beacon_hours ") +
                                         dropped.join(QStringLiteral(", ")),
                                     QStringLiteral("UPDATE schema_version SET version = 3")}),
              QString());

    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(target), QString());
    EXPECT_EQ(archive.SchemaVersion(), 4);
    testing::ExpectHandHours(DayHours(archive), kHandHours);
    ASSERT_EQ(archive.AddFrames({HandFrame(kLateBeacon)}), 1);
    testing::ExpectHandHours(DayHours(archive), kHandHoursWithLate);
}

}  // namespace
}  // namespace orventa
