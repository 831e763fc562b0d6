// orventa-decode-archive: the telemetry archive of orventa-decode, which
// starts it with its own arguments when --archive, --from or --to is given
// (see main.cpp), so that decoding files never loads Qt SQL.

#include <QCoreApplication>

#include "archive_mode.h"
#include "cli_options.h"
#include "console.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orventa-decode"));

    const auto parsed = orventa::ParseProgramArguments();
    if (const int* exitCode = std::get_if<int>(&parsed)) {
        return *exitCode;
    }
    const auto& options = std::get<orventa::CliOptions>(parsed);
    if (!options.UsesArchive()) {
        orventa::PrintError(
            QStringLiteral("orventa-decode-archive serves --archive, --from and --to only"));
        return 2;
    }
    return orventa::RunArchiveMode(options);
}
