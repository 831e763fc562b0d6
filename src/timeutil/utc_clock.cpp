#include "timeutil/utc_clock.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <cstdio>

namespace orventa {

namespace {

// Written when an instant cannot be shown in four-digit years (or is invalid),
// so that a timestamp column keeps its width.
constexpr char kNoTimestampText[] = "0000-00-00 00:00:00.000";

qint64 SecondsSince1970(int year, int month, int day, const QTime& time) {
    return QDateTime(QDate(year, month, day), time, Qt::UTC).toSecsSinceEpoch();
}

}  // namespace

std::int16_t UtcOffsetMinutes(const QTimeZone& zone, const QDateTime& instant) {
    // Real offsets stay within a day, so the narrowing cannot lose anything.
    return static_cast<std::int16_t>(zone.offsetFromUtc(instant) / 60);
}

std::int16_t UtcOffsetMinutes() {
    // Asked anew every time: the system zone (or its rules) may change while we run.
    return static_cast<std::int16_t>(QDateTime::currentDateTime().offsetFromUtc() / 60);
}

QDateTime UtcFromLocal(const QDateTime& localDateTime, const QTimeZone& zone) {
    // Qt would quietly fall back to some other zone; a wrong hour is worse than none.
    if (!zone.isValid() || !localDateTime.isValid()) {
        return QDateTime();
    }
    // Only the wall-clock fields count; whatever zone the value carries is ignored.
    const QDateTime inZone(localDateTime.date(), localDateTime.time(), zone);
    return inZone.toUTC();
}

QDateTime UtcNow() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QTime t = now.time();
    return QDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
}

QString UtcTimestampText(const QDateTime& utcInstant) {
    if (!utcInstant.isValid()) {
        return QString::fromLatin1(kNoTimestampText);
    }
    const QDateTime utc = utcInstant.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    if (!d.isValid() || !t.isValid() || d.year() < 1 || d.year() > 9999) {
        return QString::fromLatin1(kNoTimestampText);
    }
    // Plain printf keeps the digits ASCII whatever locale the application uses.
    char buf[96];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(),
                                d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    return QString::fromLatin1(buf, n);
}

QString UtcNowText() {
    // Seconds and thousandths must come from the same reading, or a text taken
    // just before a whole second can be off by nearly a second.
    return UtcTimestampText(QDateTime::currentDateTimeUtc());
}

std::optional<QDateTime> DateFromSeconds1970(double seconds) {
    static const qint64 kFirst = SecondsSince1970(100, 1, 1, QTime(0, 0, 0));
    static const qint64 kLast = SecondsSince1970(9999, 12, 31, QTime(23, 59, 59));

    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    const double whole = std::floor(seconds);
    // Compare as double first: both limits are exact in a double, and the cast
    // below is only safe once the value is known to be in range.
    if (whole < static_cast<double>(kFirst) || whole > static_cast<double>(kLast)) {
        return std::nullopt;
    }
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(whole), Qt::UTC);
}

}  // namespace orventa
