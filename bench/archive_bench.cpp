// The archive after a year of reception: 500,000 beacons, one every 63 s from
// 2025-01-01, in an SQLite file. Measured: the year's values of one channel
// read as a dashboard or the program reads them, through Qt SQL, rows in
// time order, every row's time and value into vectors. For a channel near
// the start of the row, one in its middle and the last, each with the
// connection as it opens by default and read-only with the file mapped
// (PRAGMA mmap_size; tried for the archive's reading, and slower through
// Qt SQL, so the archive does not map its file). Beside them
// the times alone, which the index holds: the least such a read costs; and
// the same year of the channel as the means of its hours (beacon_hours),
// the way a dashboard shows a year. Then the archive's own reading for a
// chart: TelemetryArchive::RangeHours for the year (one channel, and six as
// a chart shows at most), RangeBeacons for three days of beacons, and
// RangeBeacons for the year with a limit it exceeds (what learning that
// the hours serve costs).
//
// The archive is built once (year_archive.h) and kept in $ORVENTA_BENCH_CACHE
// when that is set.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdio>
#include <memory>
#include <vector>

#include "archive/telemetry_archive.h"
#include "support/frames.h"
#include "year_archive.h"

namespace {

constexpr int kBeacons = orventa::bench::kYearBeacons;
constexpr int kSpacingSeconds = orventa::bench::kYearSpacingSeconds;
const QString kYearStart = QStringLiteral("2025-01-01 00:00:00.000");
const QString kYearEnd = QStringLiteral("2025-12-31 23:59:59.999");

QString ArchivePath() {
    return orventa::bench::YearArchivePath(QStringLiteral("archive-year-500000.sqlite"),
                                           {{QStringLiteral("bench"), 0}});
}

enum class Connection { Default, Mapped };
enum class Table { Beacons, Hours };

// The hours the year's beacons fall in.
constexpr int kHours = (kBeacons - 1) * kSpacingSeconds / 3600 + 1;

// Default: Qt SQL's SQLite connection without options. Mapped: read-only
// with the file mapped.
QSqlDatabase OpenConnection(const QString& path, Connection kind, const QString& name) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (kind == Connection::Mapped) {
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    if (db.open() && kind == Connection::Mapped) {
        QSqlQuery(db).exec(QStringLiteral("PRAGMA mmap_size = 4294967296"));
    }
    return db;
}

qint64 MappedBytes(const QSqlDatabase& db) {
    QSqlQuery query(db);
    return query.exec(QStringLiteral("PRAGMA mmap_size")) && query.next()
               ? query.value(0).toLongLong()
               : -1;
}

// The year's rows of one channel (channel < 0: the times only).
void BM_YearOfOneChannel(benchmark::State& state, const QString& path, int channel, Connection kind,
                         Table table) {
    const QString name = QStringLiteral("bench-%1-%2-%3")
                             .arg(channel)
                             .arg(static_cast<int>(kind))
                             .arg(static_cast<int>(table));
    const QString time =
        table == Table::Beacons ? QStringLiteral("rx_time") : QStringLiteral("hour");
    const std::size_t expected = table == Table::Beacons ? kBeacons : kHours;
    {
        QSqlDatabase db = OpenConnection(path, kind, name);
        if (!db.isOpen()) {
            state.SkipWithError(qPrintable(db.lastError().text()));
            return;
        }
        const QString statement =
            QStringLiteral("SELECT ") + time +
            (channel < 0
                 ? QString()
                 : QStringLiteral(", ") + orventa::TelemetryArchive::ChannelColumn(channel)) +
            QStringLiteral(" FROM %1 WHERE %2 BETWEEN '%3' AND '%4' ORDER BY %2")
                .arg(table == Table::Beacons ? QStringLiteral("beacons")
                                             : QStringLiteral("beacon_hours"),
                     time, kYearStart, kYearEnd);
        std::size_t rows = 0;
        for (auto _ : state) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (!query.exec(statement)) {
                state.SkipWithError(qPrintable(query.lastError().text()));
                break;
            }
            std::vector<QString> times;
            std::vector<double> values;
            while (query.next()) {
                times.push_back(query.value(0).toString());
                if (channel >= 0) {
                    values.push_back(query.value(1).toDouble());
                }
            }
            benchmark::DoNotOptimize(values.data());
            rows = times.size();
        }
        if (rows != expected) {
            state.SkipWithError("not every row of the year was read");
        }
        state.counters["rows"] = static_cast<double>(rows);
        state.counters["mmap_MB"] = MappedBytes(db) / 1e6;
    }
    QSqlDatabase::removeDatabase(name);
}

// Seconds since 1970 of an archive time.
double Seconds(const QString& time) {
    QDateTime t = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    t.setTimeZone(QTimeZone::utc());
    return t.toMSecsSinceEpoch() / 1000.0;
}

// A chart's reading through the archive: the hours of the year, or the
// beacons of [from, to] up to limit.
enum class Reading { Hours, Beacons };

void BM_ChartRange(benchmark::State& state, const QString& path, Reading reading,
                   const QList<int>& channels, const QString& from, const QString& to,
                   qint64 limit) {
    orventa::TelemetryArchive archive;
    if (const QString reason = archive.Open(path, false); !reason.isEmpty()) {
        state.SkipWithError(qPrintable(reason));
        return;
    }
    const double fromSeconds = Seconds(from);
    const double toSeconds = Seconds(to);
    qint64 rows = 0;
    qint64 counted = 0;
    for (auto _ : state) {
        if (reading == Reading::Hours) {
            orventa::ArchiveHours hours;
            if (!archive.RangeHours(channels, fromSeconds, toSeconds, hours)) {
                state.SkipWithError(qPrintable(archive.Error()));
                break;
            }
            benchmark::DoNotOptimize(hours.channels.data());
            rows = static_cast<qint64>(hours.hourSeconds.size());
        } else {
            orventa::ArchiveBeacons beacons;
            counted = archive.RangeBeacons(channels, fromSeconds, toSeconds, limit, beacons);
            if (counted < 0) {
                state.SkipWithError(qPrintable(archive.Error()));
                break;
            }
            benchmark::DoNotOptimize(beacons.channels.data());
            rows = static_cast<qint64>(beacons.seconds.size());
        }
    }
    if (reading == Reading::Hours && rows != kHours) {
        state.SkipWithError("not every hour of the year was read");
    }
    state.counters["rows"] = static_cast<double>(rows);
    if (reading == Reading::Beacons) {
        state.counters["counted"] = static_cast<double>(counted);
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
    // -1: the times alone.
    for (const int channel : {-1, 2, 50, 100}) {
        for (const Connection kind : {Connection::Default, Connection::Mapped}) {
            const QString label = channel < 0 ? QStringLiteral("rx_time_only")
                                              : orventa::TelemetryArchive::ChannelColumn(channel);
            const std::string name = "BM_YearOfOneChannel/" + label.toStdString() +
                                     (kind == Connection::Default ? "/default" : "/read_only_mmap");
            benchmark::RegisterBenchmark(name.c_str(), BM_YearOfOneChannel, path, channel, kind,
                                         Table::Beacons)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
    for (const int channel : {2, 50, 100}) {
        const std::string name = "BM_YearOfOneChannelHourly/" +
                                 orventa::TelemetryArchive::ChannelColumn(channel).toStdString();
        benchmark::RegisterBenchmark(name.c_str(), BM_YearOfOneChannel, path, channel,
                                     Connection::Default, Table::Hours)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    struct ChartCase {
        const char* name;
        Reading reading;
        QList<int> channels;
        QString from;
        QString to;
        qint64 limit;
    };
    const ChartCase charts[] = {
        {"BM_RangeHours/year/1_channel", Reading::Hours, {50}, kYearStart, kYearEnd, 0},
        {"BM_RangeHours/year/6_channels",
         Reading::Hours,
         {2, 13, 21, 50, 77, 100},
         kYearStart,
         kYearEnd,
         0},
        // 4,114 beacons.
        {"BM_RangeBeacons/3_days/1_channel",
         Reading::Beacons,
         {50},
         QStringLiteral("2025-06-01 00:00:00.000"),
         QStringLiteral("2025-06-03 23:59:59.999"),
         100000},
        {"BM_RangeBeacons/year_over_limit/1_channel",
         Reading::Beacons,
         {50},
         kYearStart,
         kYearEnd,
         20000},
    };
    for (const ChartCase& c : charts) {
        benchmark::RegisterBenchmark(c.name, BM_ChartRange, path, c.reading, c.channels, c.from,
                                     c.to, c.limit)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
