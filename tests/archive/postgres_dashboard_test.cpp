// The Grafana dashboard of an archive in PostgreSQL: every panel's query,
// as Grafana's PostgreSQL data source sends it, run on an archive the
// program made in a server of the test's own, its rows checked against
// values worked out by hand (dashboard_checks.h). The queries run as a user
// that has nothing but SELECT, granted as the README says, in a session
// whose time zone is far from UTC (the day of a reception is the UTC day).

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "archive/archive_target.h"
#include "archive/dashboard_checks.h"
#include "archive/telemetry_archive.h"
#include "support/postgres_suite.h"
#include "support/qt_printers.h"

namespace orventa {
namespace {

const QString kDatabase = QStringLiteral("dashboards");
const QString kReader = QStringLiteral("grafana");

class PostgresDashboardTest : public testing::PostgresSuite {
  protected:
    void TearDown() override { QSqlDatabase::removeDatabase(QStringLiteral("grafana")); }

    // A connection as Grafana's data source has it: the reading user.
    static QSqlDatabase Grafana() { return Connect(QStringLiteral("grafana"), kDatabase, kReader); }

    static QString Ask(const QSqlDatabase& db, const QString& statement) {
        QSqlQuery query(db);
        if (!query.exec(statement) || !query.next()) {
            return QStringLiteral("(failed: %1)").arg(query.lastError().text());
        }
        return query.value(0).toString();
    }
};

TEST_F(PostgresDashboardTest, EveryPanelGivesTheHandWorkedRowsToAReadingUser) {
    NewDatabase(kDatabase);
    ASSERT_EQ(Exec(QStringLiteral("postgres"), QStringLiteral("DROP ROLE IF EXISTS %1").arg(kReader)),
              QString());
    {
        const ArchiveTarget target = TargetOf(kDatabase);
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(target), QString());
        testing::FillDashboardArchive(archive);
    }
    // The README's grants (the test server trusts its socket: no password).
    ASSERT_EQ(Exec(kDatabase,
                   {QStringLiteral("CREATE ROLE grafana LOGIN"),
                    QStringLiteral("GRANT CONNECT ON DATABASE dashboards TO grafana"),
                    QStringLiteral("GRANT USAGE ON SCHEMA public TO grafana"),
                    QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO grafana"),
                    QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE orventa IN SCHEMA public "
                                   "GRANT SELECT ON TABLES TO grafana"),
                    QStringLiteral("ALTER ROLE grafana SET default_transaction_read_only = on")}),
              QString());
    {
        QSqlDatabase db = Grafana();
        // Kiritimati is 14 hours ahead: a day taken in the session's zone
        // would put every reception of 2026-06-21 after 10:00 UTC on the 22nd.
        ASSERT_EQ(
            Ask(db, QStringLiteral("SELECT set_config('TimeZone', 'Pacific/Kiritimati', false)")),
            QStringLiteral("Pacific/Kiritimati"));
        EXPECT_EQ(Ask(db, QStringLiteral("SHOW transaction_read_only")), QStringLiteral("on"));
        EXPECT_EQ(Ask(db, QStringLiteral("SELECT count(*) FROM beacons")),
                  QString::number(testing::kDashboardBeacons));
        EXPECT_EQ(Ask(db, QStringLiteral("SELECT count(*) FROM receptions")),
                  QString::number(testing::kDashboardReceptions));
        testing::CheckDashboardPanels(db, testing::GrafanaDatabase::Postgresql);
        db.close();
    }
}

}  // namespace
}  // namespace orventa
