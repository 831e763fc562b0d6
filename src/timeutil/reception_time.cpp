#include "timeutil/reception_time.h"

#include <QDate>
#include <QTime>

namespace orventa {

namespace {

bool AllDigits(QStringView text) {
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

// "YYYY-MM-DD" naming a day of the calendar.
bool IsDate(QStringView text) {
    return text.size() == 10 && text[4] == u'-' && text[7] == u'-' && AllDigits(text.first(4)) &&
           AllDigits(text.mid(5, 2)) && AllDigits(text.mid(8, 2)) &&
           QDate(text.first(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt()).isValid();
}

// "HH:MM:SS" naming a time of day.
bool IsTimeOfDay(QStringView text) {
    return text.size() == 8 && text[2] == u':' && text[5] == u':' && AllDigits(text.first(2)) &&
           AllDigits(text.mid(3, 2)) && AllDigits(text.mid(6, 2)) &&
           QTime(text.first(2).toInt(), text.mid(3, 2).toInt(), text.mid(6, 2).toInt()).isValid();
}

// ".mmm"
bool IsMilliseconds(QStringView text) {
    return text.size() == 4 && text[0] == u'.' && AllDigits(text.mid(1));
}

QString Joined(QStringView date, QStringView time, QStringView milliseconds) {
    return date.toString() + u' ' + time.toString() + u'.' + milliseconds.toString();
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
