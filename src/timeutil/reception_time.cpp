/*
 * Checks a reception time text and rewrites it in one fixed form. The length of the text picks the
 * layout to try, small helpers test each piece at its fixed position, and only when all pieces
 * pass are they joined into the result. Any failure ends in no value, and nothing is kept between
 * calls.
 */
#include "timeutil/reception_time.h"

#include <QDate>
#include <QTime>
#include <algorithm>

namespace orventa {

namespace {

// The number of `count` digits at `at`, or -1 when one is no digit.
int Digits(QStringView text, qsizetype at, int count) {
    // The characters are read without a length check, so the caller must first make sure that at +
    // count lies within the text. "07" gives 0, then 0 * 10 + 7 = 7; a sign or a space gives -1.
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

// "YYYY-MM-DD" naming a day of the calendar.
bool IsDate(QStringView text) {
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') {
        return false;
    }
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    // The tests for -1 are needed beside isValid: QDate accepts negative years, so a year with a
    // bad character would otherwise pass as the year -1.
    return year >= 0 && month >= 0 && day >= 0 && QDate::isValid(year, month, day);
}

// "HH:MM:SS" naming a time of day.
bool IsTimeOfDay(QStringView text) {
    if (text.size() != 8 || text[2] != u':' || text[5] != u':') {
        return false;
    }
    const int hour = Digits(text, 0, 2);
    const int minute = Digits(text, 3, 2);
    const int second = Digits(text, 6, 2);
    // QTime takes seconds from 0 to 59 only, so a leap second written as 23:59:60 is refused.
    return hour >= 0 && minute >= 0 && second >= 0 && QTime::isValid(hour, minute, second, 0);
}

// ".mmm"
bool IsMilliseconds(QStringView text) {
    return text.size() == 4 && text[0] == u'.' && Digits(text, 1, 3) >= 0;
}

// "date time.milliseconds", written into one new text (a time is read for
// every frame an import archives or forwards).
QString Joined(QStringView date, QStringView time, QStringView milliseconds) {
    // 10 + 1 + 8 + 1 + 3 = 23 characters. The text starts uninitialized, so the pieces must be
    // exactly 10, 8 and 3 long to fill every place.
    QString text(23, Qt::Uninitialized);
    QChar* out = text.data();
    std::copy(date.begin(), date.end(), out);
    out[10] = u' ';
    std::copy(time.begin(), time.end(), out + 11);
    out[19] = u'.';
    std::copy(milliseconds.begin(), milliseconds.end(), out + 20);
    return text;
}

}  // namespace

std::optional<ReceptionTime> ParseReceptionTime(const QString& rxTimeText) {
    const QStringView text(rxTimeText);
    const QStringView utc = u" UTC";
    switch (text.size()) {
        case 19:  // "2021-02-03 09:00:00"
            if (IsDate(text.first(10)) && text[10] == u' ' && IsTimeOfDay(text.mid(11))) {
                return ReceptionTime{Joined(text.first(10), text.mid(11, 8), u"000"), true};
            }
            break;
        case 23:  // "2021-02-03 09:00:00.250"
        case 27:  // "2021-02-03 09:00:00.250 UTC"
            // The longer form is the shorter one plus the four characters of " UTC", so one test
            // serves both lengths.
            if (IsDate(text.first(10)) && text[10] == u' ' && IsTimeOfDay(text.mid(11, 8)) &&
                IsMilliseconds(text.mid(19, 4)) && (text.size() == 23 || text.mid(23) == utc)) {
                return ReceptionTime{Joined(text.first(10), text.mid(11, 8), text.mid(20, 3)),
                                     false};
            }
            break;
        case 18:  // "2021-02-03.250 UTC"
            if (IsDate(text.first(10)) && IsMilliseconds(text.mid(10, 4)) && text.mid(14) == utc) {
                return ReceptionTime{Joined(text.first(10), u"00:00:00", text.mid(11, 3)), false};
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace orventa
