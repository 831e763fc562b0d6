#pragma once

#include <QString>
#include <QStringList>
#include <QList>
#include <QUrl>
#include <optional>

#include "config/settings.h"  // SidsKeys

namespace orventa {

// The receiving station as a SiDS server knows it: where frames go and who
// sends them from where.
struct SidsStation {
    QUrl url;              // http or https, with a host: the first server
    QString callsign;      // the operator's callsign, e.g. "DL1ABC"
    double latitude = 0;   // degrees, north positive, -90..90
    double longitude = 0;  // degrees, east positive, -180..180
    int noradId = 0;       // > 0
    QList<QUrl> moreUrls;  // the further servers SIDS_URL names, if any

    // Every server the frames go to, the first one first.
    QList<QUrl> Urls() const { return QList<QUrl>{url} + moreUrls; }
};

struct SidsStationResult {
    // Set only when all five keys are present and valid.
    std::optional<SidsStation> station;
    // One text per key that is set but invalid, naming the key and its value,
    // e.g. "SIDS_LATITUDE \"95\" is not a latitude from -90 to 90"; when only
    // some keys are set, first a text naming the missing ones.
    QStringList problems;
};

// Forwarding is off when none of the keys is set: no station, no problems.
// Values are read as written (no trimming): SIDS_URL one or more addresses
// separated by blanks or commas (an address named twice counts once), each
// in QUrl's strict mode, http or https with a host; the callsign 1 to 20 characters of A-Z, a-z,
// 0-9, "/" and "-", kept as written; latitude and longitude plain decimal
// numbers ("." as the decimal mark, optional sign, no exponent); the NORAD
// ID a whole number 1 to 999999999 written with digits only.
SidsStationResult ParseSidsKeys(const SidsKeys& keys);

}  // namespace orventa
