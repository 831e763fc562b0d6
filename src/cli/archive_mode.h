#pragma once

#include <QString>

#include "cli_options.h"

namespace orventa {

// --archive FILE... and --from/--to: puts the frames of the files into the
// archive, then (with a range) writes the CSV of the archived beacons in it
// to standard output. 0 when all went well; 1 when a file could not be read,
// the archive could not be opened, written or read, or the CSV not written.
int RunArchiveMode(const CliOptions& options);

}  // namespace orventa
