#pragma once

#include "cli_options.h"

namespace orventa {

// Receives KISS frames from the TCP server of the options, decodes and logs
// them as the window does, and prints a CSV row per counted record until the
// duration ends or the program is interrupted. Returns the exit status.
int RunLiveMode(const CliOptions& options);

}  // namespace orventa
