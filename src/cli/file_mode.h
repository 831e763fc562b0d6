#pragma once

#include "cli_options.h"

namespace orventa {

// Decodes the named files and writes CSV to standard output, or the TLM
// report of one record. Returns the exit status.
int RunFileMode(const CliOptions& options);

}  // namespace orventa
