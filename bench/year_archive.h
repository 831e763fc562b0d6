#pragma once

#include <QList>
#include <QString>

namespace orventa::bench {

// A year of a busy satellite in an SQLite archive: 500,000 simulated
// beacons, one every 63 s from 2025-01-01 00:00 UTC (364.6 days), each heard
// by every station of the list, that many seconds after the beacon's time.
// The counters rise and the analogue values drift with the beacon's number,
// so that every row differs.
constexpr int kYearBeacons = 500000;
constexpr int kYearSpacingSeconds = 63;

struct YearStation {
    QString name;
    int laterSeconds = 0;
};

// The archive's file of that name, built with TelemetryArchive::AddFrames in
// batches of 10,000 receptions when it is not there yet or was made by a
// build of another schema (about half a minute per station). It is kept in
// $ORVENTA_BENCH_CACHE when that is set, so that later runs reuse it, and
// otherwise in a temporary folder removed when the program ends. Empty, with
// the reason on standard error, when it cannot be built.
QString YearArchivePath(const QString& fileName, const QList<YearStation>& stations);

// The reception time of beacon i, later by so many seconds, as the archive
// writes it ("yyyy-MM-dd HH:mm:ss.zzz").
QString YearRxTime(int i, int laterSeconds = 0);

}  // namespace orventa::bench
