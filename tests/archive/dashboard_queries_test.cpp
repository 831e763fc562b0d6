// The Grafana dashboards of packaging/grafana: both hold the same panels,
// each panel asks its folder's data source, Grafana's substitution as the
// checks do it, and every panel's query run on an SQLite archive made by
// the program, its rows checked against values worked out by hand
// (dashboard_checks.h). The PostgreSQL dashboard's queries are run in
// postgres_dashboard_test.cpp.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "archive/dashboard_checks.h"
#include "archive/grafana_dashboards.h"
#include "archive/telemetry_archive.h"
#include "support/qt_printers.h"

namespace orventa {
namespace {

using testing::GrafanaDashboard;
using testing::GrafanaDatabase;
using testing::GrafanaPanel;
using testing::ReadGrafanaDashboard;

// The loops over this array, and Name() below, treat whatever isn't Postgresql as SQLite, so a
// third database needs each of those two-way choices revisited, not just an entry here.
const GrafanaDatabase kDatabases[] = {GrafanaDatabase::Postgresql, GrafanaDatabase::Sqlite};

QString Name(GrafanaDatabase database) {
    return database == GrafanaDatabase::Postgresql ? QStringLiteral("PostgreSQL")
                                                   : QStringLiteral("SQLite");
}

// A key's value in one of the provisioning files ("  uid: x" gives "x").
QString YamlValue(const QString& path, const QString& key) {
    // Failures come back as text instead of stopping the test: an unreadable file gives a message
    // that can't equal an expected value and so shows up in the failure output, and a missing key
    // gives an empty string.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("(cannot open %1)").arg(path);
    }
    // The key must be the first thing on its line after blanks and a list dash, so "uid" doesn't
    // match inside "datasourceUid: x" or in a commented-out line. The value ends at a quote, a
    // blank or a "#", so a value with spaces would be cut at the first one.
    const QRegularExpression line(QStringLiteral(R"(^\s*-?\s*%1:\s*"?([^"\s#]+))").arg(key),
                                  QRegularExpression::MultilineOption);
    // Only the first match counts: where a key occurs several times in a file, the topmost one is
    // returned.
    return line.match(QString::fromUtf8(file.readAll())).captured(1);
}

TEST(GrafanaDashboardsTest, BothHoldTheSamePanelsInTheSamePlaces) {
    const GrafanaDashboard pg =
        ReadGrafanaDashboard(GrafanaDashboardPath(GrafanaDatabase::Postgresql));
    const GrafanaDashboard sqlite =
        ReadGrafanaDashboard(GrafanaDashboardPath(GrafanaDatabase::Sqlite));
    // The reader reports a failure through the error field and returns a dashboard without panels.
    // Two such dashboards would agree on every panel, so the errors have to be ruled out before
    // the comparison.
    ASSERT_EQ(pg.error, QString());
    ASSERT_EQ(sqlite.error, QString());
    // Grafana identifies a dashboard by its uid, so the two need different ones to exist side by
    // side in one Grafana.
    EXPECT_NE(pg.uid, sqlite.uid);
    // This has to be fatal: the loop indexes both lists with one counter, and a shorter SQLite
    // list would be read past its end.
    ASSERT_EQ(pg.panels.size(), sqlite.panels.size());
    // Panels are paired by their position in the file, so the same panels listed in a different
    // order fail here too.
    for (qsizetype i = 0; i < pg.panels.size(); ++i) {
        const GrafanaPanel& a = pg.panels[i];
        const GrafanaPanel& b = sqlite.panels[i];
        SCOPED_TRACE(a.title.toStdString());
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.title, b.title);
        // Comparing the four numbers as one list prints the whole position on a mismatch. The
        // parentheses around the braces keep the macro from splitting its arguments at the inner
        // commas.
        EXPECT_EQ(QList<int>({a.x, a.y, a.w, a.h}), QList<int>({b.x, b.y, b.w, b.h}));
        EXPECT_EQ(a.unit, b.unit);
        // The same channels under the same names.
        EXPECT_EQ(testing::NamedChannelColumns(a.sql), testing::NamedChannelColumns(b.sql));
    }
}

TEST(GrafanaDashboardsTest, EveryPanelAsksItsFoldersDataSource) {
    for (const GrafanaDatabase database : kDatabases) {
        SCOPED_TRACE(Name(database).toStdString());
        // The expected uid and type come from the provisioning file, so changing the uid there
        // without changing the dashboard fails for each panel that still names the old one.
        const QString source = GrafanaFolder(database) + QStringLiteral("/datasource.yaml");
        const QString uid = YamlValue(source, QStringLiteral("uid"));
        const QString type = YamlValue(source, QStringLiteral("type"));
        EXPECT_EQ(type, database == GrafanaDatabase::Postgresql
                            ? QStringLiteral("grafana-postgresql-datasource")
                            : QStringLiteral("frser-sqlite-datasource"));
        const GrafanaDashboard dashboard = ReadGrafanaDashboard(GrafanaDashboardPath(database));
        ASSERT_EQ(dashboard.error, QString());
        int panels = 0;
        for (const GrafanaPanel& panel : dashboard.panels) {
            // A row is only a heading and has no query, so it is left out of the data source
            // checks and of the count below.
            if (panel.type == QLatin1String("row")) {
                EXPECT_EQ(panel.targets, 0);
                continue;
            }
            ++panels;
            SCOPED_TRACE(panel.title.toStdString());
            EXPECT_EQ(panel.datasourceUid, uid);
            EXPECT_EQ(panel.datasourceType, type);
            // Only the first target is read into the panel's fields; a second one would go
            // unchecked, so exactly one is required.
            ASSERT_EQ(panel.targets, 1);
            EXPECT_EQ(panel.targetDatasourceUid, uid);
            // A stat panel takes its result as a plain table, while the other panels take a time
            // series. The two data sources spell the latter differently: "time_series" for
            // PostgreSQL, "time series" for SQLite.
            const bool table = panel.type == QLatin1String("stat");
            if (database == GrafanaDatabase::Postgresql) {
                EXPECT_TRUE(panel.rawQuery);
                EXPECT_EQ(panel.format,
                          table ? QStringLiteral("table") : QStringLiteral("time_series"));
            } else {
                // The plugin runs queryText, which the dashboard makes of
                // rawQueryText; a file holding two texts would run the old.
                EXPECT_EQ(panel.sqliteQueryText, panel.sql);
                EXPECT_EQ(panel.format,
                          table ? QStringLiteral("table") : QStringLiteral("time series"));
                // SQLite has no time type of its own, so a time series query must name the column
                // to be read as time; a table names none.
                EXPECT_EQ(panel.timeColumns, table ? QStringList() : QStringList({"time"}));
            }
        }
        // Without a fixed count, a dashboard whose panel list came back empty would pass the loop
        // unchecked. Adding or removing a panel means changing this number.
        EXPECT_EQ(panels, 9);
    }
}

TEST(GrafanaDashboardsTest, PanelsFitTheGridWithoutOverlapping) {
    // One dashboard is enough here, since BothHoldTheSamePanelsInTheSamePlaces compares the
    // positions of the two.
    const GrafanaDashboard dashboard =
        ReadGrafanaDashboard(GrafanaDashboardPath(GrafanaDatabase::Sqlite));
    ASSERT_EQ(dashboard.error, QString());
    for (qsizetype i = 0; i < dashboard.panels.size(); ++i) {
        const GrafanaPanel& a = dashboard.panels[i];
        SCOPED_TRACE(a.title.toStdString());
        EXPECT_GE(a.x, 0);
        // Grafana's grid is 24 columns wide: a panel at x 12 with width 12 ends exactly at the
        // edge and passes.
        EXPECT_LE(a.x + a.w, 24);
        EXPECT_GT(a.h, 0);
        // Starting after i compares each pair once and never a panel with itself.
        for (qsizetype j = i + 1; j < dashboard.panels.size(); ++j) {
            const GrafanaPanel& b = dashboard.panels[j];
            // Two rectangles are apart if one ends before the other begins in either direction.
            // Touching edges count as apart: with x 0 and width 12 beside x 12, 12 <= 12 holds.
            const bool apart =
                a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << "overlaps " << b.title.toStdString();
        }
    }
}

TEST(GrafanaDashboardsTest, EachProviderReadsItsOwnFolder) {
    for (const GrafanaDatabase database : kDatabases) {
        const QString folder = database == GrafanaDatabase::Postgresql
                                   ? QStringLiteral("postgresql")
                                   : QStringLiteral("sqlite");
        const QString provider = GrafanaFolder(database) + QStringLiteral("/dashboards.yaml.in");
        // The file is a template, so the path is compared with its @...@ placeholder still in it.
        EXPECT_EQ(YamlValue(provider, QStringLiteral("path")),
                  QStringLiteral("@ORVENTA_GRAFANA_FULL_DIR@/") + folder);
        EXPECT_EQ(YamlValue(provider, QStringLiteral("name")),
                  QStringLiteral("orventa-telemetry-") + folder);
    }
}

// Grafana's substitution as the checks make it, worked out by hand:
// 2026-06-21 00:00 UTC is 1,782,000,000 s after 1970.
TEST(GrafanaSubstitutionTest, MacrosAndVariablesAsGrafanaReplacesThem) {
    struct Case {
        const char* sql;
        GrafanaDatabase database;
        qint64 from;
        qint64 to;
        const char* expected;
    };
    // The first range is one whole day: 1782000000000 + 86400000 - 1 = 1782086399999, its last
    // millisecond. In the second, 37200.25 s past midnight is 10:20:00.25. The third has blanks
    // inside the parentheses, which must not reach the result, and whole seconds, which get no
    // fraction.
    const Case cases[] = {
        {"WHERE $__timeFilter(rx_time)", GrafanaDatabase::Postgresql, 1782000000000, 1782086399999,
         "WHERE rx_time BETWEEN '2026-06-21T00:00:00Z' AND '2026-06-21T23:59:59.999Z'"},
        // Go drops a fraction's trailing zeros.
        {"$__timeFrom() $__timeTo()", GrafanaDatabase::Postgresql, 1782037200250, 1782037200500,
         "'2026-06-21T10:20:00.25Z' '2026-06-21T10:20:00.5Z'"},
        {"$__timeFilter( hour ) AND $__timeFilter(rx_time)", GrafanaDatabase::Postgresql, 0, 1000,
         "hour BETWEEN '1970-01-01T00:00:00Z' AND '1970-01-01T00:00:01Z' AND rx_time BETWEEN "
         "'1970-01-01T00:00:00Z' AND '1970-01-01T00:00:01Z'"},
        {"$__to - $__from <= 259200000", GrafanaDatabase::Sqlite, 1782000000000, 1782086399999,
         "1782086399999 - 1782000000000 <= 259200000"},
        // The SQLite dashboard uses no macro (the plugin's own $__timeFilter
        // turns every time into a number, past the index): one is left, and
        // the checks refuse the query.
        {"$__timeFilter(rx_time)", GrafanaDatabase::Sqlite, 0, 1000, "$__timeFilter(rx_time)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(testing::GrafanaQuery(QString::fromLatin1(c.sql), c.database, c.from, c.to),
                  QLatin1String(c.expected));
    }
}

// SetUp fills an archive file through the program's own class and lets that object go out of
// scope; a test then opens the file by path_ through Grafana(). TearDown drops the connection, and
// the folder goes last, with the fixture.
class SqliteDashboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // missing or half-made archive.
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath(QStringLiteral("archive.sqlite"));
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(path_), QString());
        testing::FillDashboardArchive(archive);
    }
    // Qt wants no QSqlDatabase or QSqlQuery of a connection alive when it is removed. The test
    // body's locals are gone by now; a handle kept as a fixture member would not be.
    void TearDown() override { QSqlDatabase::removeDatabase(QStringLiteral("grafana")); }

    // A read-only connection, as the plugin opens the file (mode=ro).
    QSqlDatabase Grafana() {
        // The name must match the one TearDown removes. Adding a name again replaces the earlier
        // connection, so call this once per test.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grafana"));
        db.setDatabaseName(path_);
        // Connect options take effect only when set before open().
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // ASSERT_TRUE can't be used in a function that returns a value, so a failed open is
        // recorded and the caller still gets the closed connection.
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        return db;
    }

    static QString Ask(const QSqlDatabase& db, const QString& statement) {
        QSqlQuery query(db);
        // A statement that runs but yields no row counts as failed as well; the returned text then
        // differs from any expected number.
        if (!query.exec(statement) || !query.next()) {
            return QStringLiteral("(failed: %1)").arg(query.lastError().text());
        }
        return query.value(0).toString();
    }

    QTemporaryDir folder_;
    QString path_;
};

TEST_F(SqliteDashboardTest, EveryPanelGivesTheHandWorkedRows) {
    {
        QSqlDatabase db = Grafana();
        // The row counts come first, so that a wrongly filled archive shows as such and not only
        // as wrong panel values.
        EXPECT_EQ(Ask(db, QStringLiteral("SELECT count(*) FROM beacons")),
                  QString::number(testing::kDashboardBeacons));
        EXPECT_EQ(Ask(db, QStringLiteral("SELECT count(*) FROM receptions")),
                  QString::number(testing::kDashboardReceptions));
        testing::CheckDashboardPanels(db, GrafanaDatabase::Sqlite);
        db.close();
    }
}

// Each panel's time filter goes through an index: no table is read whole,
// over a day (the beacons) and over June (the hours). SQLite plans without
// statistics, so the small archive gets the plans of a large one.
TEST_F(SqliteDashboardTest, EveryPanelReadsThroughAnIndex) {
    const GrafanaDashboard dashboard =
        ReadGrafanaDashboard(GrafanaDashboardPath(GrafanaDatabase::Sqlite));
    ASSERT_EQ(dashboard.error, QString());
    QSqlDatabase db = Grafana();
    const std::pair<const char*, const char*> ranges[] = {
        {"2026-06-21 00:00:00.000", "2026-06-21 23:59:59.999"},
        {"2026-06-01 00:00:00.000", "2026-06-30 23:59:59.999"},
    };
    for (const GrafanaPanel& panel : dashboard.panels) {
        if (panel.type == QLatin1String("row")) {
            continue;
        }
        SCOPED_TRACE(panel.title.toStdString());
        for (const auto& [from, to] : ranges) {
            QSqlQuery query(db);
            // With this prefix SQLite describes how it would run the query instead of running it.
            // The range is filled in as Grafana would, so the plan is that of the real query.
            ASSERT_TRUE(
                query.exec(QStringLiteral("EXPLAIN QUERY PLAN ") +
                           testing::GrafanaQuery(panel.sql, GrafanaDatabase::Sqlite,
                                                 testing::GrafanaMs(from), testing::GrafanaMs(to))))
                << query.lastError().text().toStdString();
            QStringList plan;
            while (query.next()) {
                // The plan's columns are id, parent, an unused one and detail; the text to check
                // is the fourth.
                plan << query.value(3).toString();
            }
            for (const QString& step : plan) {
                // "SEARCH t USING INDEX ..." passes and "SCAN t" fails, as does a scan that walks
                // a whole index. Scanning a subquery's result is allowed, since its own steps are
                // listed and checked separately; the wording's case varies between SQLite
                // versions.
                EXPECT_FALSE(step.startsWith(QLatin1String("SCAN ")) &&
                             !step.contains(QLatin1String("subquery"), Qt::CaseInsensitive))
                    << step.toStdString() << " in\n"
                    << plan.join(u'\n').toStdString();
            }
        }
    }
    db.close();
}

}  // namespace
}  // namespace orventa
