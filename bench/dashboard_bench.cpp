// The Grafana dashboards of packaging/grafana over a year of a busy
// satellite: 500,000 beacons, one every 63 s from 2025-01-01, each received
// by two stations (DK0XYZ live at the beacon's time, OK2ABC 2 s later):
// 1,000,000 receptions. Measured: every panel's query as Grafana sends it
// (grafana_dashboards.h does Grafana's substitution) for a day, three days,
// two weeks and the year (kRanges), every value of every row read through
// Qt SQL.
//
// SQLite: the file opened read-only for each query, as the SQLite plugin
// opens it. PostgreSQL: a server of the benchmark's own (the tests' server,
// postgres_test_server.h) and one connection, as Grafana keeps a pool; the
// archive's schema made by the program, its rows copied from the SQLite
// file (COPY through psql), then VACUUM ANALYZE as autovacuum would have
// done in a year. Before the figures, each query's plan (EXPLAIN QUERY
// PLAN, EXPLAIN) on standard error: the time filter goes through the
// indexes of the time (PostgreSQL reads the year's hours, the whole table,
// in a row).
//
// The SQLite archive is built once with TelemetryArchive::AddFrames in
// batches of 10,000 receptions (about 50 s). It is kept in
// $ORVENTA_BENCH_CACHE when that is set and reused while its schema is the
// one this program makes; otherwise it goes into a temporary folder
// removed at the end.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_target.h"
#include "archive/grafana_dashboards.h"
#include "archive/telemetry_archive.h"
#include "support/frames.h"
#include "support/postgres_test_server.h"
#include "year_archive.h"

namespace {

using orventa::testing::GrafanaDatabase;
using orventa::testing::GrafanaPanel;

// Each beacon heard by two stations, two seconds apart.
QString ArchivePath() {
    return orventa::bench::YearArchivePath(
        QStringLiteral("dashboard-year-500000x2.sqlite"),
        {{QStringLiteral("DK0XYZ"), 0}, {QStringLiteral("OK2ABC"), 2}});
}

// ---- PostgreSQL

// A value of an SQLite row in COPY's text form.
void AppendCopyValue(QByteArray& out, const QVariant& value, bool time) {
    if (value.isNull()) {
        out += "\\N";
    } else if (time) {
        out += value.toString().toLatin1() + "+00";
    } else if (value.typeId() == QMetaType::QByteArray) {
        out += "\\\\x" + value.toByteArray().toHex();
    } else if (value.typeId() == QMetaType::Double) {
        out += QByteArray::number(value.toDouble(), 'g', 17);
    } else {
        QByteArray text = value.toString().toUtf8();
        text.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n");
        out += text;
    }
}

// Copies a table's rows from the SQLite file into the server's database.
bool CopyTable(const QSqlDatabase& sqlite, const orventa::testing::PostgresTestServer& server,
               const QString& table) {
    QSqlQuery rows(sqlite);
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT * FROM ") + table)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(table),
                     qPrintable(rows.lastError().text()));
        return false;
    }
    const QSqlRecord record = rows.record();
    QStringList columns;
    std::vector<bool> times;
    for (int i = 0; i < record.count(); ++i) {
        columns << record.fieldName(i);
        times.push_back(record.fieldName(i) == u"rx_time" || record.fieldName(i) == u"hour");
    }
    QProcess psql;
    psql.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    psql.start(server.BinFolder() + QStringLiteral("/psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), server.SocketFolder(),
                QStringLiteral("-p"), QString::number(server.Port()), QStringLiteral("-U"),
                server.User(), QStringLiteral("-d"), server.Database(), QStringLiteral("-c"),
                QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(u','))});
    if (!psql.waitForStarted()) {
        std::fprintf(stderr, "cannot start psql: %s\n", qPrintable(psql.errorString()));
        return false;
    }
    QByteArray chunk;
    while (rows.next()) {
        for (int i = 0; i < record.count(); ++i) {
            if (i > 0) {
                chunk += '\t';
            }
            AppendCopyValue(chunk, rows.value(i), times[static_cast<std::size_t>(i)]);
        }
        chunk += '\n';
        if (chunk.size() > (1 << 20)) {
            psql.write(chunk);
            chunk.clear();
            while (psql.bytesToWrite() > 0 && psql.waitForBytesWritten(-1)) {
            }
        }
    }
    psql.write(chunk);
    while (psql.bytesToWrite() > 0 && psql.waitForBytesWritten(-1)) {
    }
    psql.closeWriteChannel();
    psql.waitForFinished(-1);
    if (psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0) {
        std::fprintf(stderr, "COPY %s failed\n", qPrintable(table));
        return false;
    }
    return true;
}

// The year's archive in PostgreSQL, from the SQLite file; false on failure.
bool FillPostgres(const orventa::testing::PostgresTestServer& server, const QString& sqlitePath) {
    QElapsedTimer clock;
    clock.start();
    orventa::ArchiveTarget target;
    target.kind = orventa::ArchiveTarget::Kind::Postgresql;
    target.host = server.SocketFolder();
    target.port = server.Port();
    target.user = server.User();
    target.database = server.Database();
    {
        orventa::TelemetryArchive archive;
        if (const QString reason = archive.Open(target); !reason.isEmpty()) {
            std::fprintf(stderr, "cannot create the PostgreSQL archive: %s\n", qPrintable(reason));
            return false;
        }
    }
    bool copied = true;
    {
        QSqlDatabase sqlite =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        sqlite.setDatabaseName(sqlitePath);
        sqlite.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        copied = sqlite.open();
        for (const char* table : {"frames", "receptions", "beacons", "beacon_hours"}) {
            copied = copied && CopyTable(sqlite, server, QString::fromLatin1(table));
        }
        sqlite.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    if (!copied) {
        return false;
    }
    QProcess psql;
    psql.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    psql.start(server.BinFolder() + QStringLiteral("/psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"),
                server.SocketFolder(), QStringLiteral("-p"), QString::number(server.Port()),
                QStringLiteral("-U"), server.User(), QStringLiteral("-d"), server.Database(),
                QStringLiteral("-c"), QStringLiteral("VACUUM ANALYZE")});
    psql.waitForFinished(-1);
    std::fprintf(stderr, "PostgreSQL archive filled from %s in %.1f s\n", qPrintable(sqlitePath),
                 clock.elapsed() / 1e3);
    return psql.exitStatus() == QProcess::NormalExit && psql.exitCode() == 0;
}

// ---- the panels

struct Range {
    const char* name;
    const char* from;
    const char* to;
};

// A day has 1,371 or 1,372 beacons and twice as many receptions; three
// days (4,114 beacons) are the most a channel panel reads beacon by beacon,
// two weeks (38,400 receptions) the most the receptions panel counts
// station by station; over the year the panels read the hours (8,750).
const Range kRanges[] = {
    {"day", "2025-06-01 00:00:00.000", "2025-06-01 23:59:59.999"},
    {"three_days", "2025-06-01 00:00:00.000", "2025-06-04 00:00:00.000"},
    {"two_weeks", "2025-06-01 00:00:00.000", "2025-06-15 00:00:00.000"},
    {"year", "2025-01-01 00:00:00.000", "2025-12-31 23:59:59.999"},
};

std::string Slug(const QString& title) {
    std::string slug;
    for (const QChar c : title.toLower()) {
        if (c.isLetterOrNumber()) {
            slug += static_cast<char>(c.toLatin1());
        } else if (!slug.empty() && slug.back() != '_') {
            slug += '_';
        }
    }
    return slug;
}

// Runs a query and reads every value of every row; the rows, or -1.
qint64 ReadAll(const QSqlDatabase& db, const QString& sql, QString& error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        error = query.lastError().text();
        return -1;
    }
    const int columns = query.record().count();
    qint64 rows = 0;
    while (query.next()) {
        for (int i = 0; i < columns; ++i) {
            QVariant value = query.value(i);
            benchmark::DoNotOptimize(value);
        }
        ++rows;
    }
    return rows;
}

QSqlDatabase OpenSqlite(const QString& path, const QString& name) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    db.open();
    return db;
}

// SQLite: each query on a connection of its own, as the plugin has it.
void BM_SqlitePanel(benchmark::State& state, const QString& path, const QString& sql) {
    qint64 rows = 0;
    QString error;
    for (auto _ : state) {
        {
            QSqlDatabase db = OpenSqlite(path, QStringLiteral("panel"));
            rows = ReadAll(db, sql, error);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("panel"));
        if (rows < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// PostgreSQL: the open connection "pg".
void BM_PostgresPanel(benchmark::State& state, const QString& sql) {
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("pg"), false);
    qint64 rows = 0;
    QString error;
    for (auto _ : state) {
        rows = ReadAll(db, sql, error);
        if (rows < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The plan of a query, one line.
QString Plan(const QSqlDatabase& db, GrafanaDatabase database, const QString& sql) {
    QSqlQuery query(db);
    const bool sqlite = database == GrafanaDatabase::Sqlite;
    if (!query.exec((sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) +
                    sql)) {
        return QStringLiteral("(no plan: %1)").arg(query.lastError().text());
    }
    QStringList steps;
    while (query.next()) {
        steps << query.value(sqlite ? 3 : 0).toString().simplified();
    }
    return steps.join(QStringLiteral(" | "));
}

// Registers every panel of a dashboard for the ranges it reads (the age
// reads no range), and prints each query's plan.
void RegisterPanels(GrafanaDatabase database, const QSqlDatabase& planDb, const QString& path) {
    const orventa::testing::GrafanaDashboard dashboard =
        orventa::testing::ReadGrafanaDashboard(orventa::testing::GrafanaDashboardPath(database));
    if (!dashboard.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(dashboard.error));
        return;
    }
    const bool sqlite = database == GrafanaDatabase::Sqlite;
    for (const GrafanaPanel& panel : dashboard.panels) {
        if (panel.type == u"row") {
            continue;
        }
        for (const Range& range : kRanges) {
            const bool timeless = panel.type == u"stat";
            if (timeless && &range != &kRanges[0]) {
                continue;
            }
            const QString sql = orventa::testing::GrafanaQuery(
                panel.sql, database, orventa::testing::GrafanaMs(range.from),
                orventa::testing::GrafanaMs(range.to));
            const std::string name = std::string("BM_Panel/") +
                                     (sqlite ? "sqlite/" : "postgresql/") + Slug(panel.title) +
                                     '/' + (timeless ? "any" : range.name);
            std::fprintf(stderr, "plan %s: %s\n", name.c_str(),
                         qPrintable(Plan(planDb, database, sql)));
            benchmark::internal::Benchmark* bench =
                sqlite ? benchmark::RegisterBenchmark(name.c_str(), BM_SqlitePanel, path, sql)
                       : benchmark::RegisterBenchmark(name.c_str(), BM_PostgresPanel, sql);
            bench->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString path = ArchivePath();
    if (path.isEmpty()) {
        return 1;
    }
    {
        const QSqlDatabase planDb = OpenSqlite(path, QStringLiteral("plans"));
        RegisterPanels(GrafanaDatabase::Sqlite, planDb, path);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plans"));

    orventa::testing::PostgresTestServer server;
    if (const QString why = server.Start(); !why.isEmpty()) {
        std::fprintf(stderr, "no PostgreSQL server here (%s): SQLite only\n", qPrintable(why));
    } else if (!FillPostgres(server, path)) {
        return 1;
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pg"));
        db.setHostName(server.SocketFolder());
        db.setPort(server.Port());
        db.setUserName(server.User());
        db.setDatabaseName(server.Database());
        if (!db.open()) {
            std::fprintf(stderr, "cannot connect: %s\n", qPrintable(db.lastError().text()));
            return 1;
        }
        RegisterPanels(GrafanaDatabase::Postgresql, db, path);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QSqlDatabase::database(QStringLiteral("pg"), false).close();
    return 0;
}
