#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <optional>

namespace orventa {

// Minutes by which local time is ahead of UTC at the given instant in the
// given zone, daylight saving included.
std::int16_t UtcOffsetMinutes(const QTimeZone& zone, const QDateTime& instant);
// The same for the system's zone, now.
std::int16_t UtcOffsetMinutes();

// The UTC date-time that corresponds to a local date-time of the given zone.
QDateTime UtcFromLocal(const QDateTime& localDateTime, const QTimeZone& zone);

// The current UTC date-time, to the whole second.
QDateTime UtcNow();

// "yyyy-MM-dd HH:mm:ss.zzz" (23 characters) of a UTC instant.
QString UtcTimestampText(const QDateTime& utcInstant);
// The timestamp text of the current UTC time, from one reading of the clock.
QString UtcNowText();

// 1970-01-01 00:00:00 plus the whole seconds of the argument (a fraction is
// dropped), as a UTC date-time; no value outside the years 100 to 9999.
std::optional<QDateTime> DateFromSeconds1970(double seconds);

}  // namespace orventa
