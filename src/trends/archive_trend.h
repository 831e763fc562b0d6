#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

#include "time_series.h"

namespace orventa {

class TelemetryArchive;

// The archive's channels over a range of any length, as the chart window
// draws them: the beacons themselves over a few days, each hour's mean with
// its lowest and highest values over longer ranges.

// Views shorter than this show the beacons.
inline constexpr double kBeaconRangeSeconds = 3 * 86400.0;
// More beacons than this are shown as hours as well.
inline constexpr qint64 kMostArchiveBeacons = 200000;

enum class ArchiveDetail { Beacons, Hours };
// The detail for a view of this many seconds.
inline ArchiveDetail DetailFor(double viewSeconds) {
    return viewSeconds < kBeaconRangeSeconds ? ArchiveDetail::Beacons : ArchiveDetail::Hours;
}

struct ArchiveTrend {
    bool hourly = false;
    std::vector<TimeSeries> series;  // one for each channel asked, in that order
};

// The channels' values from `from` to `to` seconds (since 1970, UTC) in an
// open archive, in the detail asked (hours when the beacons are too many);
// an hour's point stands in the middle of its hour. Nothing when the archive
// could not be read (its Error() says why).
std::optional<ArchiveTrend> ReadArchiveTrend(TelemetryArchive& archive,
                                             const std::vector<int>& channels, double from,
                                             double to, ArchiveDetail detail);

}  // namespace orventa
