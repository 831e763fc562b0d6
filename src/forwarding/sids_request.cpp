/*
 * Turns a reception time, a frame and a station into the text a SiDS server is sent, and derives
 * the key by which a frame is recognised. SidsTimestamp yields the time text that a ForwardFrame
 * carries; the body and the key both read it from there. The functions share no state and do no
 * I/O.
 */
#include "sids_request.h"

#include <QCryptographicHash>
#include <QUrl>
#include <cmath>
#include <optional>

#include "timeutil/reception_time.h"

namespace orventa {

namespace {

// A form field value: percent-encoded UTF-8 with "+" for a blank.
QByteArray FormValue(const QString& value) {
    // A literal "%" is already "%25" here, so "%20" can only stem from a blank, and a real "+" is
    // already "%2B".
    return QUrl::toPercentEncoding(value).replace("%20", "+");
}

// "13.4050E": the absolute value with four decimals and the hemisphere. A
// value that rounds to zero is on the positive side.
QString Coordinate(double degrees, char positive, char negative) {
    const QString text = QString::number(std::fabs(degrees), 'f', 4);
    // Tested on the rounded text: -0.00001 becomes "0.0000" and takes the positive letter.
    const bool zero = text == u"0.0000";
    return text + QLatin1Char(degrees < 0 && !zero ? negative : positive);
}

}  // namespace

QString SidsTimestamp(const QString& rxTimeText) {
    const std::optional<ReceptionTime> time = ParseReceptionTime(rxTimeText);
    if (!time) {
        return {};
    }
    QString iso = time->text;  // "2021-02-03 09:00:00.250"
    // Index 10 is the blank between the ten-character date and the time.
    iso[10] = u'T';
    return iso + u'Z';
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
    // Keeps 128 of the 256 bits.
    return hash.result().toHex().left(32);
}

}  // namespace orventa
