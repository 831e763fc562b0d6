// Reading a range for a chart: the span of the archived beacons, the hours
// of a range and the beacons of a range, with times as seconds since 1970.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <limits>

#include "archive_sql.h"
#include "archive_time.h"
#include "decoding/record_store.h"
#include "telemetry_archive.h"

namespace orventa {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The archive time of a range's bound: the first millisecond at or after
// it for the start, the last at or before it for the end. A bound read
// back from seconds (a millisecond count divided by 1000) is a hair off its
// millisecond; within a microsecond it is that millisecond.
std::optional<QString> BoundText(double seconds, bool start) {
    if (std::isnan(seconds)) {
        return std::nullopt;
    }
    // Far beyond the years the archive's time form holds: its first or last
    // millisecond (ArchiveTimeText).
    const double ms = std::clamp(seconds * 1000.0, -1e16, 1e16);
    const double nearest = std::round(ms);
    const double whole =
        std::abs(ms - nearest) <= 1e-3 ? nearest : (start ? std::ceil(ms) : std::floor(ms));
    return ArchiveTimeText(static_cast<qint64>(whole));
}

double ValueOf(const QVariant& value) {
    return value.isNull() ? kNoValue : value.toDouble();
}

}  // namespace

bool TelemetryArchive::Ready() {
    if (!QSqlDatabase::database(connection_, false).isOpen()) {
        error_ = QStringLiteral("the archive is not open");
        return false;
    }
    return true;
}

bool TelemetryArchive::SeriesRange(const QList<int>& channels, double fromSeconds, double toSeconds,
                                   QString& from, QString& to) {
    for (const int channel : channels) {
        if (channel < 0 || channel >= kChannelCount) {
            error_ = QStringLiteral("there is no channel %1").arg(channel);
            return false;
        }
    }
    const std::optional<QString> start = BoundText(fromSeconds, true);
    const std::optional<QString> end = BoundText(toSeconds, false);
    if (!start || !end) {
        error_ = QStringLiteral("a range needs two times");
        return false;
    }
    from = *start;
    to = *end;
    return true;
}

std::optional<std::pair<double, double>> TelemetryArchive::BeaconSpan() {
    error_.clear();
    if (!Ready()) {
        return std::nullopt;
    }
    // Apart, so that each is read off an end of the rx_time index.
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT ") +
                    TimeText(QStringLiteral("(SELECT min(rx_time) FROM beacons)"), postgres_) +
                    QStringLiteral(", ") +
                    TimeText(QStringLiteral("(SELECT max(rx_time) FROM beacons)"), postgres_)) ||
        !query.next()) {
        error_ = SqlErrorReason(query.lastError());
        return std::nullopt;
    }
    if (query.value(0).isNull()) {
        return std::nullopt;  // no beacon
    }
    const QString first = query.value(0).toString();
    const QString last = query.value(1).toString();
    const std::optional<qint64> firstMs = ArchiveTimeMilliseconds(first);
    const std::optional<qint64> lastMs = ArchiveTimeMilliseconds(last);
    if (!firstMs || !lastMs) {
        error_ = QStringLiteral("the archive holds a time of another form: %1")
                     .arg(firstMs ? last : first);
        return std::nullopt;
    }
    return std::pair{*firstMs / 1000.0, *lastMs / 1000.0};
}

bool TelemetryArchive::RangeHours(const QList<int>& channels, double fromSeconds, double toSeconds,
                                  ArchiveHours& out) {
    error_.clear();
    out = {};
    QString from;
    QString to;
    if (!Ready() || !SeriesRange(channels, fromSeconds, toSeconds, from, to)) {
        return false;
    }
    QString columns;
    for (const int channel : channels) {
        columns += QStringLiteral(", ") + ChannelColumn(channel) + QStringLiteral(", ") +
                   HourMinimumColumn(channel) + QStringLiteral(", ") + HourMaximumColumn(channel);
    }
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    if (!ExecRange(query,
                   QStringLiteral("SELECT ") + TimeText(QStringLiteral("hour"), postgres_) +
                       QStringLiteral(", beacons") + columns +
                       QStringLiteral(" FROM beacon_hours WHERE hour BETWEEN ? AND ? "
                                      "ORDER BY hour"),
                   from, to)) {
        return false;
    }
    ArchiveHours hours;
    hours.channels.resize(static_cast<std::size_t>(channels.size()));
    while (query.next()) {
        const QString hour = query.value(0).toString();
        const std::optional<qint64> ms = ArchiveTimeMilliseconds(hour);
        if (!ms) {
            error_ = QStringLiteral("the archive holds an hour of another form: %1").arg(hour);
            return false;
        }
        hours.hourSeconds.push_back(*ms / 1000.0);
        hours.beacons.push_back(query.value(1).toInt());
        int column = 2;
        for (std::vector<HourValues>& values : hours.channels) {
            values.push_back({ValueOf(query.value(column)), ValueOf(query.value(column + 1)),
                              ValueOf(query.value(column + 2))});
            column += 3;
        }
    }
    if (query.lastError().isValid()) {
        error_ = SqlErrorReason(query.lastError());
        return false;
    }
    out = std::move(hours);
    return true;
}

qint64 TelemetryArchive::RangeBeacons(const QList<int>& channels, double fromSeconds,
                                      double toSeconds, qint64 limit, ArchiveBeacons& out) {
    error_.clear();
    out = {};
    QString from;
    QString to;
    if (!Ready() || !SeriesRange(channels, fromSeconds, toSeconds, from, to)) {
        return -1;
    }
    limit = std::clamp<qint64>(limit, 0, std::numeric_limits<qint64>::max() - 1);
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    // The count reads the rx_time index alone, and for a long range only
    // as far as one beacon beyond the limit: counting a year's half a
    // million would take as long as reading its hours.
    if (!ExecRange(query,
                   QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM beacons WHERE rx_time "
                                  "BETWEEN ? AND ? LIMIT %1) AS counted")
                       .arg(limit + 1),
                   from, to)) {
        return -1;
    }
    if (!query.next()) {
        error_ = SqlErrorReason(query.lastError());
        return -1;
    }
    const qint64 matched = query.value(0).toLongLong();
    query.finish();
    if (matched > limit) {
        return matched;
    }
    QString columns;
    for (const int channel : channels) {
        columns += QStringLiteral(", ") + ChannelColumn(channel);
    }
    // Beacons written since the count may come too: up to limit of them.
    if (!ExecRange(query,
                   QStringLiteral("SELECT ") + TimeText(QStringLiteral("rx_time"), postgres_) +
                       columns +
                       QStringLiteral(" FROM beacons WHERE rx_time BETWEEN ? AND ? "
                                      "ORDER BY rx_time, frame_id LIMIT %1")
                           .arg(limit),
                   from, to)) {
        return -1;
    }
    ArchiveBeacons beacons;
    beacons.channels.resize(static_cast<std::size_t>(channels.size()));
    while (query.next()) {
        const QString time = query.value(0).toString();
        const std::optional<qint64> ms = ArchiveTimeMilliseconds(time);
        if (!ms) {
            error_ = QStringLiteral("the archive holds a time of another form: %1").arg(time);
            return -1;
        }
        beacons.seconds.push_back(*ms / 1000.0);
        int column = 1;
        for (std::vector<double>& values : beacons.channels) {
            values.push_back(ValueOf(query.value(column++)));
        }
    }
    if (query.lastError().isValid()) {
        error_ = SqlErrorReason(query.lastError());
        return -1;
    }
    out = std::move(beacons);
    return static_cast<qint64>(out.seconds.size());
}

}  // namespace orventa
