#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "decoding/record_store.h"

namespace orventa {

// One channel's values over real time, as the chart window draws them.
struct TimePoint {
    double seconds = 0;  // since 1970-01-01 00:00 UTC, with milliseconds
    double value = 0;
    int record = 0;  // the record's number in the store; 0 for the archive's
};

// What an hour of the archive held beside its mean (the point's value, in
// the middle of the hour).
inline constexpr double kHourSeconds = 3600.0;
struct Spread {
    double low = 0;
    double high = 0;
    int count = 0;  // beacons in the hour
};

struct TimeSeries {
    int channel = 0;
    std::vector<TimePoint> points;  // in record order
    // Indexes into points where a line must not be drawn from the point
    // before: the time between them is far above the usual interval, as
    // between two passes.
    std::vector<std::size_t> breaks;
    // For the hours of the archive: each point's lowest and highest value
    // and how many beacons it stands for, parallel to points. Empty when
    // every point is one record.
    std::vector<Spread> spread;
};

// The value of point i that a limit judges: the value itself, or of an
// hour's lowest and highest the one further beyond a limit (the highest
// when both are as far).
double JudgedValue(const TimeSeries& series, const ChannelLimits& limits, std::size_t i);

// How much longer than the usual interval between records (the median) a
// gap must be to break the line, and the least gap that ever breaks it.
inline constexpr double kGapFactor = 5.0;
inline constexpr double kLeastGapSeconds = 60.0;

// Seconds since 1970 (UTC) of a record's reception time text, or nothing.
std::optional<double> ReceptionSeconds(const QString& rxTime);

// The reception times of the store's records as seconds, kept between
// drawings: a record's time text is read again only when it changed, so
// that a live frame costs one reading, not ten thousand.
class RecordTimes {
  public:
    // Brings the times up to the store's records 1..RecordCount.
    void Update(const RecordStore& store);
    // Seconds of record n (1..RecordCount at the last update); NaN when its
    // time cannot be read.
    double Seconds(int n) const { return seconds_[static_cast<std::size_t>(n - 1)]; }

  private:
    std::vector<QString> texts_;
    std::vector<double> seconds_;
};

// The channel's values of records 1..RecordCount at their reception times;
// records whose time cannot be read are left out.
TimeSeries BuildTimeSeries(const RecordStore& store, int channel);
// The same for several channels, with times read before (Update done).
std::vector<TimeSeries> BuildTimeSeries(const RecordStore& store, const std::vector<int>& channels,
                                        const RecordTimes& times);

// Where lines break: after each point whose successor comes more than
// kGapFactor times the median interval later (and at least
// kLeastGapSeconds).
std::vector<std::size_t> FindBreaks(const std::vector<TimePoint>& points);

// Minimum, maximum and mean of the values from `from` to `to` seconds (both
// included); nothing when no point lies there. Hours count with their
// beacons: their lowest and highest values and a mean weighted by them, an
// hour when any of it lies in the range.
struct RangeStats {
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
    int count = 0;  // records, or beacons of the hours
};
std::optional<RangeStats> StatsInRange(const TimeSeries& series, double from, double to);

// A value that went beyond a limit: the first point beyond it after one
// within it (or one beyond a lesser limit), as the chart window lists them.
struct LimitCrossing {
    TimePoint point;
    LimitVerdict verdict;
};
// The crossings of the points from `from` to `to` seconds, oldest first;
// an hour's point carries the value judged (see JudgedValue).
std::vector<LimitCrossing> CrossingsInRange(const TimeSeries& series, const ChannelLimits& limits,
                                            double from, double to);

}  // namespace orventa
