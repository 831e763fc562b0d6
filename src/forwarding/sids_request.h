#pragma once

#include <QByteArray>
#include <QString>

#include "forwarding/sids_station.h"

namespace orventa {

// One frame to share: its bytes (the AX.25 frame, no KISS framing, no
// command byte) and its reception time as an ISO 8601 UTC text with
// milliseconds, "2021-02-03T09:00:00.250Z".
struct ForwardFrame {
    QByteArray bytes;
    QString timestamp;

    friend bool operator==(const ForwardFrame&, const ForwardFrame&) = default;
};

// The reception time texts the frame sources carry, in the ISO form above;
// empty when the text is none of these, or names no real date and time:
//   "2021-02-03 09:00:00.250"      live reception: the clock's 23-character UTC text
//   "2021-02-03 09:00:00.250 UTC"  KISS log: a timestamp record
//   "2021-02-03.250 UTC"           KISS log: a millisecond count at exactly
//                                  midnight, whose text leaves the time out
//   "2021-02-03 09:00:00"          SatNOGS export: gives .000
QString SidsTimestamp(const QString& rxTimeText);

// The body of the POST, application/x-www-form-urlencoded: noradID, source,
// timestamp, frame (upper-case hex), locator=longLat, longitude, latitude
// ("13.4050E" / "52.5200N": the absolute value with 4 decimals, then E or W,
// N or S) and version, in this order, joined with "&". Every value is
// encoded as HTML forms do: bytes other than A-Z a-z 0-9 - . _ ~ as %XX, so
// ":" becomes %3A and "/" %2F, and a blank becomes "+". For example
// noradID=99999&source=DL1ABC&timestamp=2021-02-03T09%3A00%3A00.250Z&frame=C0FFEE&locator=longLat&longitude=13.4050E&latitude=52.5200N&version=0.2
QByteArray SidsRequestBody(const SidsStation& station, const ForwardFrame& frame,
                           const QString& version);

// The frame's identity, so that it is never sent twice: the first 32
// lower-case hex digits of the SHA-256 of the timestamp's UTF-8 bytes
// followed by the frame's bytes.
QByteArray ForwardKey(const ForwardFrame& frame);

}  // namespace orventa
