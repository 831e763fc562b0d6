#pragma once

#include <QString>
#include <optional>

#include "archive/archive_target.h"
#include "cli_options.h"

namespace orventa {

// The archive orventa-decode writes and reads: --db (an SQLite file, or
// anything ARCHIVE may say), else ARCHIVE of the conf.ini (--config), else
// the user's SQLite file. What is wrong with either is said on standard
// error; nothing when the archive is off or --db cannot be read.
std::optional<ArchiveTarget> ChooseArchive(const CliOptions& options);

// The receiving station the archive keeps with live frames: SIDS_CALLSIGN
// of the conf.ini (--config), or an empty text without one.
QString ArchiveStation(const CliOptions& options);

}  // namespace orventa
