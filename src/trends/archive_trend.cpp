/*
 * Reads a time range of the archive and shapes it into one series per channel. When beacons are
 * asked for they are tried first, and too many of them lead on to the hourly query below. Either
 * query can fail, which gives no value; both kinds of series get their line breaks from
 * FindBreaks.
 */
#include "archive_trend.h"

#include "archive/telemetry_archive.h"

namespace orventa {

namespace {

constexpr double kHalfHour = kHourSeconds / 2;

}  // namespace

std::optional<ArchiveTrend> ReadArchiveTrend(TelemetryArchive& archive,
                                             const std::vector<int>& channels, double from,
                                             double to, ArchiveDetail detail) {
    ArchiveTrend trend;
    const QList<int> asked(channels.begin(), channels.end());
    if (detail == ArchiveDetail::Beacons) {
        ArchiveBeacons beacons;
        // A negative result means failure, up to 200000 the beacons are used, and a larger number
        // falls through to the hours.
        const qint64 found = archive.RangeBeacons(asked, from, to, kMostArchiveBeacons, beacons);
        if (found < 0) {
            return std::nullopt;
        }
        if (found <= kMostArchiveBeacons) {
            for (std::size_t i = 0; i < channels.size(); ++i) {
                TimeSeries series;
                series.channel = channels[i];
                series.points.reserve(beacons.seconds.size());
                for (std::size_t b = 0; b < beacons.seconds.size(); ++b) {
                    series.points.push_back({beacons.seconds[b], beacons.channels[i][b], 0});
                }
                series.breaks = FindBreaks(series.points);
                trend.series.push_back(std::move(series));
            }
            return trend;
        }
    }
    // An hour that begins before `from` still reaches into the range.
    ArchiveHours hours;
    // With `from` at 9000 the query starts at 5400, so the hour from 7200 to 10800 is asked for
    // too.
    if (!archive.RangeHours(asked, from - kHourSeconds, to, hours)) {
        return std::nullopt;
    }
    trend.hourly = true;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        TimeSeries series;
        series.channel = channels[i];
        series.points.reserve(hours.hourSeconds.size());
        series.spread.reserve(hours.hourSeconds.size());
        for (std::size_t h = 0; h < hours.hourSeconds.size(); ++h) {
            const HourValues& values = hours.channels[i][h];
            // The hour beginning at 7200 gets its point at 9000. Point and spread are added
            // together because later code reads both with the same index.
            series.points.push_back({hours.hourSeconds[h] + kHalfHour, values.mean, 0});
            series.spread.push_back({values.minimum, values.maximum, hours.beacons[h]});
        }
        series.breaks = FindBreaks(series.points);
        trend.series.push_back(std::move(series));
    }
    return trend;
}

}  // namespace orventa
