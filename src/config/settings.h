#pragma once

#include <QString>
#include <optional>

#include "limits/channel_limits.h"

namespace orventa {

// The raw texts of the five conf.ini keys SIDS_URL, SIDS_CALLSIGN,
// SIDS_LATITUDE, SIDS_LONGITUDE and SIDS_NORAD_ID; a null QString = key
// absent. An empty text is a key that is set to nothing.
struct SidsKeys {
    QString url, callsign, latitude, longitude, noradId;
};

// What startup takes from conf.ini, for the parts that use it later: the
// screenshot folder and the address of the KISS TCP server.
struct Settings {
    QString ImageFolder;  // ends with the folder separator
    QString RemoteHost;   // empty: no server configured
    std::optional<quint16> RemotePort;
    // Why there is no server although conf.ini names one (a TCP_PORT that
    // is not a port); empty otherwise.
    QString ServerProblem;
    // Largest size of a day's live log, LOG_LIMIT_MB; 0 for none.
    qint64 LogLimitMegabytes = 256;
    // Why LOG_LIMIT_MB was not taken; empty otherwise.
    QString LogLimitProblem;
    // Frame forwarding over SiDS: the SIDS_* keys as written (null when
    // absent or empty); forwarding reads the station from them.
    SidsKeys SidsKeyTexts;
    // The telemetry archive: the ARCHIVE key as written (null when absent);
    // the archive reads where it lives from it.
    QString ArchiveText;
    // SAME_BEACON_SECONDS as written (null when absent).
    QString SameBeaconText;
    // The channels' limits of limits.ini (none without one), and its path.
    ChannelLimits Limits;
    QString LimitsFile;
};

}  // namespace orventa
