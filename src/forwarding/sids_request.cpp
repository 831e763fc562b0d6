#include "sids_request.h"

#include <QCryptographicHash>
#include <QDate>
#include <QTime>
#include <QUrl>
#include <cmath>
#include <optional>

namespace orventa {

namespace {

// The whole number the digits at [at, at + count) of text spell, or nothing
// when one of them is not an ASCII digit.
std::optional<int> Digits(QStringView text, qsizetype at, qsizetype count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// "yyyy-MM-dd" at the start of text, when it is a real date.
bool IsDate(QStringView text) {
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    return text[4] == u'-' && text[7] == u'-' && year && month && day &&
           QDate::isValid(*year, *month, *day);
}

// "HH:mm:ss" at the start of text, when it is a real time of day.
bool IsTimeOfDay(QStringView text) {
    const auto hours = Digits(text, 0, 2);
    const auto minutes = Digits(text, 3, 2);
    const auto seconds = Digits(text, 6, 2);
    return text[2] == u':' && text[5] == u':' && hours && minutes && seconds &&
           QTime::isValid(*hours, *minutes, *seconds, 0);
}

// ".zzz" at the start of text.
bool IsMilliseconds(QStringView text) {
    return text[0] == u'.' && Digits(text, 1, 3);
}

QString Iso(QStringView date, QStringView time, QStringView milliseconds) {
    QString iso;
    iso.reserve(24);
    iso.append(date).append(u'T').append(time).append(u'.').append(milliseconds).append(u'Z');
    return iso;
}

// A form field value: percent-encoded UTF-8 with "+" for a blank.
QByteArray FormValue(const QString& value) {
    return QUrl::toPercentEncoding(value).replace("%20", "+");
}

// "13.4050E": the absolute value with four decimals and the hemisphere. A
// value that rounds to zero is on the positive side.
QString Coordinate(double degrees, char positive, char negative) {
    const QString text = QString::number(std::fabs(degrees), 'f', 4);
    const bool zero = text == u"0.0000";
    return text + QLatin1Char(degrees < 0 && !zero ? negative : positive);
}

}  // namespace

QString SidsTimestamp(const QString& rxTimeText) {
    const QStringView text(rxTimeText);
    const QStringView utc = u" UTC";
    switch (text.size()) {
        case 19:  // "2021-02-03 09:00:00"
            if (IsDate(text) && text[10] == u' ' && IsTimeOfDay(text.mid(11))) {
                return Iso(text.first(10), text.mid(11, 8), u"000");
            }
            break;
        case 23:  // "2021-02-03 09:00:00.250"
        case 27:  // "2021-02-03 09:00:00.250 UTC"
            if (IsDate(text) && text[10] == u' ' && IsTimeOfDay(text.mid(11)) &&
                IsMilliseconds(text.mid(19)) && (text.size() == 23 || text.mid(23) == utc)) {
                return Iso(text.first(10), text.mid(11, 8), text.mid(20, 3));
            }
            break;
        case 18:  // "2021-02-03.250 UTC"
            if (IsDate(text) && IsMilliseconds(text.mid(10)) && text.mid(14) == utc) {
                return Iso(text.first(10), u"00:00:00", text.mid(11, 3));
            }
            break;
        default:
            break;
    }
    return {};
}

QByteArray SidsRequestBody(const SidsStation& station, const ForwardFrame& frame,
                           const QString& version) {
    const std::pair<const char*, QString> fields[] = {
        {"noradID", QString::number(station.noradId)},
        {"source", station.callsign},
        {"timestamp", frame.timestamp},
        {"frame", QString::fromLatin1(frame.bytes.toHex().toUpper())},
        {"locator", QStringLiteral("longLat")},
        {"longitude", Coordinate(station.longitude, 'E', 'W')},
        {"latitude", Coordinate(station.latitude, 'N', 'S')},
        {"version", version},
    };
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += name;
        body += '=';
        body += FormValue(value);
    }
    return body;
}

QByteArray ForwardKey(const ForwardFrame& frame) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(frame.timestamp.toUtf8());
    hash.addData(frame.bytes);
    return hash.result().toHex().left(32);
}

}  // namespace orventa
