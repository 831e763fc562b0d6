#pragma once

#include <QString>
#include <optional>

#include "archive/archive_target.h"
#include "forwarding/sids_station.h"
#include "limits/channel_limits.h"

namespace orventa {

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
    // absent or empty), and the station startup made of them when all five
    // are valid.
    SidsKeys SidsKeyTexts;
    std::optional<SidsStation> Sids;
    // The telemetry archive: the ARCHIVE key as written (null when absent),
    // and where startup found the archive to be (nothing: it is off).
    QString ArchiveText;
    // SAME_BEACON_SECONDS as written (null when absent).
    QString SameBeaconText;
    std::optional<ArchiveTarget> Archive;
    // The channels' limits of limits.ini (none without one), and its path.
    ChannelLimits Limits;
    QString LimitsFile;
};

}  // namespace orventa
