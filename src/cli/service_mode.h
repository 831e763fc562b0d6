#pragma once

#include <optional>

#include "cli_options.h"

namespace orventa {

// --service: the options of live mode as the conf.ini of the options (the
// one the window reads, unless --config names another) sets up the station:
// the KISS server of TCP_SERVER and TCP_PORT, the archive unless ARCHIVE=off
// (--db names another), forwarding when the SIDS_* keys are set, the daily
// log's LOG_LIMIT_MB (unless --log-limit-mb is given) and
// SAME_BEACON_SECONDS. What the run does is said on standard error; nothing,
// with every reason there, when conf.ini cannot be read, names no server or
// holds a key that is not valid.
std::optional<CliOptions> ServiceOptions(const CliOptions& options);

}  // namespace orventa
