#include "archive_time.h"

#include <algorithm>

namespace orventa {

namespace {

constexpr qint64 kDayMs = 86400000;
// 0000-01-01 00:00:00.000 and 9999-12-31 23:59:59.999.
constexpr qint64 kFirstMs = -719528 * kDayMs;
constexpr qint64 kLastMs = 2932897 * kDayMs - 1;

// Days since 1970-01-01 of a day of the (proleptic Gregorian) calendar:
// years counted from March, so that the leap day ends a year, in eras of
// 400 years of 146,097 days.
qint64 DaysOfDate(int year, int month, int day) {
    const qint64 y = year - (month <= 2 ? 1 : 0);
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct Date {
    int year, month, day;
};

// The day of DaysOfDate's count, the same way back.
Date DateOfDays(qint64 days) {
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return {static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The number of `count` digits at `at`, or -1 when one is no digit.
int Digits(QStringView text, qsizetype at, int count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Puts `count` digits of value into text at `at`.
void PutDigits(QChar* text, int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        text[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
}

// The range bound text completed with the given rest ("00:00:00.000" or
// "23:59:59.999") from where the text ends.
std::optional<QString> RangeBound(const QString& given, QStringView rest) {
    QString text = given.trimmed();
    if (text.size() > 10 && text[10] == u'T') {
        text[10] = u' ';
    }
    // The lengths of the forms: a day, then with minutes, seconds, milliseconds.
    if (text.size() != 10 && text.size() != 16 && text.size() != 19 && text.size() != 23) {
        return std::nullopt;
    }
    // The rest continues the text from the time of day on.
    const QString full =
        text + (text.size() == 10 ? u' ' + rest.toString() : rest.mid(text.size() - 11).toString());
    // A whole bound is a reception time with milliseconds.
    if (full.size() != 23 || !ParseReceptionTime(full)) {
        return std::nullopt;
    }
    return full;
}

}  // namespace

std::optional<QString> RangeStart(const QString& text) {
    return RangeBound(text, u"00:00:00.000");
}

std::optional<QString> RangeEnd(const QString& text) {
    return RangeBound(text, u"23:59:59.999");
}

std::optional<qint64> ArchiveTimeMilliseconds(QStringView text) {
    // "YYYY-MM-DD HH:MM:SS.mmm"
    if (text.size() != 23 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' ||
        text[13] != u':' || text[16] != u':' || text[19] != u'.') {
        return std::nullopt;
    }
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2);
    const int minute = Digits(text, 14, 2);
    const int second = Digits(text, 17, 2);
    const int ms = Digits(text, 20, 3);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0) {
        return std::nullopt;
    }
    return DaysOfDate(year, month, day) * kDayMs +
           ((hour * 60 + minute) * 60 + second) * qint64{1000} + ms;
}

QString ArchiveTimeText(qint64 milliseconds) {
    milliseconds = std::clamp(milliseconds, kFirstMs, kLastMs);
    // Floor division: a time before 1970 lies in the day before.
    qint64 days = milliseconds / kDayMs;
    qint64 ofDay = milliseconds % kDayMs;
    if (ofDay < 0) {
        ofDay += kDayMs;
        --days;
    }
    const Date date = DateOfDays(days);
    QString text(QStringLiteral("0000-00-00 00:00:00.000"));
    QChar* out = text.data();
    PutDigits(out, date.year, 4);
    PutDigits(out + 5, date.month, 2);
    PutDigits(out + 8, date.day, 2);
    PutDigits(out + 11, static_cast<int>(ofDay / 3600000), 2);
    PutDigits(out + 14, static_cast<int>(ofDay / 60000 % 60), 2);
    PutDigits(out + 17, static_cast<int>(ofDay / 1000 % 60), 2);
    PutDigits(out + 20, static_cast<int>(ofDay % 1000), 3);
    return text;
}

}  // namespace orventa
