// orventa-decode-archive: the telemetry archive of orventa-decode, which
// starts it with its own arguments when --archive, --from or --to is given
// (see main.cpp), so that decoding files never loads Qt SQL.

#include "archive/sql_messages.h"
#include "archive_mode.h"
#include "cli_options.h"
#include "console.h"

int main(int argc, char* argv[]) {
    // What goes wrong with the archive is said once, in the program's own
    // words, not by the database drivers.
    orventa::KeepDriverMessagesQuiet();
    return orventa::RunProgram(argc, argv, [](const orventa::CliOptions& options) {
        if (!options.UsesArchive()) {
            orventa::PrintError(
                QStringLiteral("orventa-decode-archive serves --archive, --from and --to only"));
            return 2;
        }
        return orventa::RunArchiveMode(options);
    });
}
