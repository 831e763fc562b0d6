// orventa-decode-live: the network modes of orventa-decode, which starts it
// with its own arguments when --live, --service or --forward is given (see
// main.cpp).

#include "archive/sql_messages.h"
#include "cli_options.h"
#include "console.h"
#include "forward_mode.h"
#include "live_mode.h"
#include "service_mode.h"

int main(int argc, char* argv[]) {
    // What goes wrong with the archive is said once, in the program's own
    // words, not by the database drivers.
    orventa::KeepDriverMessagesQuiet();
    return orventa::RunProgram(argc, argv, [](const orventa::CliOptions& options) {
        if (options.service) {
            const std::optional<orventa::CliOptions> live = orventa::ServiceOptions(options);
            return live ? orventa::RunLiveMode(*live) : 2;
        }
        if (!options.liveHost.isEmpty()) {
            return orventa::RunLiveMode(options);
        }
        if (options.forward) {
            return orventa::RunForwardFiles(options);
        }
        orventa::PrintError(QStringLiteral(
            "orventa-decode-live serves --live HOST:PORT, --service and --forward only"));
        return 2;
    });
}
