#pragma once

// The Grafana dashboards of packaging/grafana as a test or a benchmark
// reads them: each panel with its query, and the query as Grafana sends it
// to the database for a time range.
//
// Grafana's substitution, for a dashboard range [from, to] in milliseconds
// since 1970 UTC (both ends included, as Grafana's range is):
//   - Grafana's global variables $__from and $__to become those numbers of
//     milliseconds: the dashboard replaces them before a query goes out,
//     and the SQLite plugin's backend replaces them as well;
//   - the macros of Grafana's PostgreSQL data source: $__timeFilter(column)
//     becomes column BETWEEN 'FROM' AND 'TO', $__timeFrom() 'FROM' and
//     $__timeTo() 'TO', the ends in RFC 3339 UTC as Go writes them
//     (RFC3339Nano: no fraction for a whole second, else the fraction
//     without its trailing zeros: 2026-06-21T23:59:59.999Z).
// The dashboards use nothing else: a "$" left behind is a variable or macro
// that these functions do not know, and the query is not run.

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace orventa::testing {

// The dashboards' source folder, with postgresql/ and sqlite/ in it.
inline const QString kGrafanaDir = QStringLiteral(ORVENTA_GRAFANA_DIR);

enum class GrafanaDatabase { Postgresql, Sqlite };

inline QString GrafanaFolder(GrafanaDatabase database) {
    return kGrafanaDir + (database == GrafanaDatabase::Postgresql ? QStringLiteral("/postgresql")
                                                                  : QStringLiteral("/sqlite"));
}

inline QString GrafanaDashboardPath(GrafanaDatabase database) {
    return GrafanaFolder(database) + QStringLiteral("/orventa-telemetry.json");
}

struct GrafanaPanel {
    int id = 0;
    QString type;  // "row", "timeseries", "stat"
    QString title;
    int x = 0, y = 0, w = 0, h = 0;
    QString unit;
    QString datasourceType;
    QString datasourceUid;
    int targets = 0;
    // The query of the first target: PostgreSQL's rawSql, the SQLite
    // plugin's rawQueryText; the plugin's queryText beside it.
    QString sql;
    QString sqliteQueryText;
    QString targetDatasourceUid;
    // PostgreSQL's "format" ("time_series", "table") or the SQLite
    // plugin's "queryType" ("time series", "table").
    QString format;
    bool rawQuery = false;    // PostgreSQL: the query is the SQL as written
    QStringList timeColumns;  // SQLite
};

struct GrafanaDashboard {
    QString uid;
    QString title;
    QList<GrafanaPanel> panels;  // the rows' panels in their place, rows too
    QString error;               // why the file could not be read
};

inline GrafanaPanel ReadGrafanaPanel(const QJsonObject& object) {
    GrafanaPanel panel;
    panel.id = object.value(QStringLiteral("id")).toInt();
    panel.type = object.value(QStringLiteral("type")).toString();
    panel.title = object.value(QStringLiteral("title")).toString();
    const QJsonObject grid = object.value(QStringLiteral("gridPos")).toObject();
    panel.x = grid.value(QStringLiteral("x")).toInt();
    panel.y = grid.value(QStringLiteral("y")).toInt();
    panel.w = grid.value(QStringLiteral("w")).toInt();
    panel.h = grid.value(QStringLiteral("h")).toInt();
    panel.unit = object.value(QStringLiteral("fieldConfig"))
                     .toObject()
                     .value(QStringLiteral("defaults"))
                     .toObject()
                     .value(QStringLiteral("unit"))
                     .toString();
    const QJsonObject datasource = object.value(QStringLiteral("datasource")).toObject();
    panel.datasourceType = datasource.value(QStringLiteral("type")).toString();
    panel.datasourceUid = datasource.value(QStringLiteral("uid")).toString();
    const QJsonArray targets = object.value(QStringLiteral("targets")).toArray();
    panel.targets = static_cast<int>(targets.size());
    if (!targets.isEmpty()) {
        const QJsonObject target = targets.first().toObject();
        panel.targetDatasourceUid = target.value(QStringLiteral("datasource"))
                                        .toObject()
                                        .value(QStringLiteral("uid"))
                                        .toString();
        if (target.contains(QStringLiteral("rawSql"))) {
            panel.sql = target.value(QStringLiteral("rawSql")).toString();
            panel.format = target.value(QStringLiteral("format")).toString();
            panel.rawQuery = target.value(QStringLiteral("rawQuery")).toBool();
        } else {
            panel.sql = target.value(QStringLiteral("rawQueryText")).toString();
            panel.sqliteQueryText = target.value(QStringLiteral("queryText")).toString();
            panel.format = target.value(QStringLiteral("queryType")).toString();
            for (const QJsonValue& column : target.value(QStringLiteral("timeColumns")).toArray()) {
                panel.timeColumns << column.toString();
            }
        }
    }
    return panel;
}

inline GrafanaDashboard ReadGrafanaDashboard(const QString& path) {
    GrafanaDashboard dashboard;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        dashboard.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return dashboard;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (document.isNull()) {
        dashboard.error =
            QStringLiteral("%1 at %2: %3").arg(path).arg(parse.offset).arg(parse.errorString());
        return dashboard;
    }
    const QJsonObject root = document.object();
    dashboard.uid = root.value(QStringLiteral("uid")).toString();
    dashboard.title = root.value(QStringLiteral("title")).toString();
    for (const QJsonValue& value : root.value(QStringLiteral("panels")).toArray()) {
        const QJsonObject object = value.toObject();
        dashboard.panels << ReadGrafanaPanel(object);
        // A collapsed row holds its panels itself.
        for (const QJsonValue& inner : object.value(QStringLiteral("panels")).toArray()) {
            dashboard.panels << ReadGrafanaPanel(inner.toObject());
        }
    }
    return dashboard;
}

// A time as Go's RFC3339Nano writes it in UTC.
inline QString GoRfc3339Nano(qint64 ms) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (const int fraction = static_cast<int>(time.time().msec()); fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
        while (digits.endsWith(u'0')) {
            digits.chop(1);
        }
        text += u'.' + digits;
    }
    return text + u'Z';
}

// A panel's query as Grafana sends it for the range [fromMs, toMs].
inline QString GrafanaQuery(const QString& sql, GrafanaDatabase database, qint64 fromMs,
                            qint64 toMs) {
    QString query = sql;
    if (database == GrafanaDatabase::Postgresql) {
        const QString from = QStringLiteral("'") + GoRfc3339Nano(fromMs) + u'\'';
        const QString to = QStringLiteral("'") + GoRfc3339Nano(toMs) + u'\'';
        static const QRegularExpression filter(
            QStringLiteral(R"(\$__timeFilter\(\s*([^)]*?)\s*\))"));
        query.replace(filter, QStringLiteral("\\1 BETWEEN ") + from + QStringLiteral(" AND ") + to);
        query.replace(QStringLiteral("$__timeFrom()"), from);
        query.replace(QStringLiteral("$__timeTo()"), to);
    }
    query.replace(QStringLiteral("$__from"), QString::number(fromMs));
    query.replace(QStringLiteral("$__to"), QString::number(toMs));
    return query;
}

// The milliseconds since 1970 of a UTC time "yyyy-MM-dd HH:mm:ss.zzz".
inline qint64 GrafanaMs(const char* utc) {
    QDateTime time =
        QDateTime::fromString(QString::fromLatin1(utc), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    time.setTimeZone(QTimeZone::utc());
    return time.toMSecsSinceEpoch();
}

}  // namespace orventa::testing
