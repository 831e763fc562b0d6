/*
 * Builds time series from the records in the store and evaluates finished series: line breaks,
 * statistics and limit crossings. RecordTimes has to be updated from the store before the series
 * for several channels are built, as they look up their seconds by record number. Functions that
 * judge or summarise a series treat its points as hours when spread is not empty, and then need
 * one spread entry for each point.
 */
#include "time_series.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "timeutil/reception_time.h"

namespace orventa {

std::optional<double> ReceptionSeconds(const QString& rxTime) {
    const std::optional<ReceptionTime> time = ParseReceptionTime(rxTime);
    if (!time) {
        return std::nullopt;
    }
    // ParseReceptionTime has already brought the text into one form, so the date is always the
    // first 10 characters and the clock starts at 11, whichever layout the record carried.
    const QDate date = QDate::fromString(time->text.first(10), QStringLiteral("yyyy-MM-dd"));
    const QTime clock = QTime::fromString(time->text.sliced(11), QStringLiteral("HH:mm:ss.zzz"));
    if (!date.isValid() || !clock.isValid()) {
        return std::nullopt;
    }
    return static_cast<double>(QDateTime(date, clock, Qt::UTC).toMSecsSinceEpoch()) / 1000.0;
}

void RecordTimes::Update(const RecordStore& store) {
    // A negative count is raised to 0 first; cast directly, it would become a huge size.
    const auto count = static_cast<std::size_t>(std::max(store.RecordCount, 0));
    texts_.resize(count);
    // New entries start as an empty text with NaN. A record with an empty time text therefore
    // matches at once and keeps NaN, the right answer for it.
    seconds_.resize(count, std::nan(""));
    for (std::size_t i = 0; i < count; ++i) {
        const QString& text = store.Slot(static_cast<int>(i) + 1).RxTime;
        // Most texts are the ones read before.
        if (text != texts_[i]) {
            texts_[i] = text;
            // NaN is stored for an unreadable text as well, so that text is not parsed again at
            // the next update.
            seconds_[i] = ReceptionSeconds(text).value_or(std::nan(""));
        }
    }
}

TimeSeries BuildTimeSeries(const RecordStore& store, int channel) {
    RecordTimes times;
    times.Update(store);
    return std::move(BuildTimeSeries(store, {channel}, times).front());
}

std::vector<TimeSeries> BuildTimeSeries(const RecordStore& store, const std::vector<int>& channels,
                                        const RecordTimes& times) {
    std::vector<TimeSeries> all(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        all[c].channel = channels[c];
        all[c].points.reserve(static_cast<std::size_t>(store.RecordCount));
    }
    for (int n = 1; n <= store.RecordCount; ++n) {
        // Seconds has no bounds check, so `times` must cover every record the store holds now.
        const double seconds = times.Seconds(n);
        if (std::isnan(seconds)) {
            continue;
        }
        const auto& values = store.Slot(n).Values;
        for (TimeSeries& series : all) {
            // The record number is stored with the point because skipped records make a point's
            // index differ from n - 1.
            series.points.push_back(
                {seconds, values[static_cast<std::size_t>(series.channel)], n});
        }
    }
    if (!all.empty()) {
        // The same times for every channel, so the same breaks.
        all.front().breaks = FindBreaks(all.front().points);
        for (std::size_t c = 1; c < all.size(); ++c) {
            all[c].breaks = all.front().breaks;
        }
    }
    return all;
}

std::vector<std::size_t> FindBreaks(const std::vector<TimePoint>& points) {
    std::vector<double> intervals;
    intervals.reserve(points.size());
    for (std::size_t i = 1; i < points.size(); ++i) {
        intervals.push_back(points[i].seconds - points[i - 1].seconds);
    }
    std::vector<std::size_t> breaks;
    if (intervals.empty()) {
        return breaks;
    }
    // nth_element reorders its input, so it works on a copy; the loop below needs the intervals in
    // point order.
    std::vector<double> sorted = intervals;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    // For intervals 10, 10, 600, 10 the median is 10 and five times that is 50, so the least gap
    // of 60 applies. Only the 600 at index 2 exceeds it, and break 3 names the point after the
    // gap.
    const double gap = std::max(kLeastGapSeconds, kGapFactor * *middle);
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        // A record received earlier than the one before (logs joined out of
        // order) breaks the line too: it would run backwards.
        if (intervals[i] > gap || intervals[i] < 0) {
            breaks.push_back(i + 1);
        }
    }
    return breaks;
}

namespace {

// Whether point i lies in the range; an hour's point (in the middle of its
// hour) when its hour reaches into it.
bool InRange(const TimeSeries& series, std::size_t i, double from, double to) {
    const double seconds = series.points[i].seconds;
    // An hour's point at 9000 covers 7200 to 10800, so it still counts for a range that starts at
    // 10000.
    const double reach = series.spread.empty() ? 0.0 : kHourSeconds / 2;
    return seconds + reach >= from && seconds - reach <= to;
}

}  // namespace

double JudgedValue(const TimeSeries& series, const ChannelLimits& limits, std::size_t i) {
    const double value = series.points[i].value;
    if (series.spread.empty()) {
        return value;
    }
    const Spread& spread = series.spread[i];
    const LimitLevel low = limits.Judge(series.channel, spread.low).level;
    const LimitLevel high = limits.Judge(series.channel, spread.high).level;
    if (low > high) {
        return spread.low;
    }
    // On equal levels the highest value is taken, but when neither end is beyond a limit the
    // hour's mean is returned.
    return high > LimitLevel::Normal ? spread.high : value;
}

std::optional<RangeStats> StatsInRange(const TimeSeries& series, double from, double to) {
    RangeStats stats;
    double sum = 0;
    const bool hours = !series.spread.empty();
    for (std::size_t i = 0; i < series.points.size(); ++i) {
        const TimePoint& point = series.points[i];
        // A single NaN would turn the sum, and so the mean, into NaN.
        if (!InRange(series, i, from, to) || std::isnan(point.value)) {
            continue;
        }
        const double low = hours ? series.spread[i].low : point.value;
        const double high = hours ? series.spread[i].high : point.value;
        const int count = hours ? series.spread[i].count : 1;
        if (stats.count == 0) {
            stats.minimum = low;
            stats.maximum = high;
        } else {
            stats.minimum = std::min(stats.minimum, low);
            stats.maximum = std::max(stats.maximum, high);
        }
        // An hour with mean 10 from 30 beacons and one with mean 20 from 10 give (300 + 200) / 40
        // = 12.5, not 15.
        sum += point.value * count;
        stats.count += count;
    }
    if (stats.count == 0) {
        return std::nullopt;
    }
    stats.mean = sum / stats.count;
    return stats;
}

std::vector<LimitCrossing> CrossingsInRange(const TimeSeries& series, const ChannelLimits& limits,
                                            double from, double to) {
    std::vector<LimitCrossing> crossings;
    LimitLevel before = LimitLevel::Normal;
    for (std::size_t i = 0; i < series.points.size(); ++i) {
        // A copy, so that the judged value can replace an hour's mean without changing the series.
        TimePoint point = series.points[i];
        point.value = JudgedValue(series, limits, i);
        const LimitVerdict verdict = limits.Judge(series.channel, point.value);
        if (InRange(series, i, from, to) && verdict.level > before) {
            crossings.push_back({point, verdict});
        }
        // Updated for points outside the range too, so a value already beyond its limit before
        // `from` is not listed as a new crossing. With Normal as 0, the levels 0, 1, 1, 2, 0, 1
        // give crossings at the second, fourth and sixth points.
        before = verdict.level;
    }
    return crossings;
}

}  // namespace orventa
