// orventa-decode-live: the live mode of orventa-decode, which starts it with
// its own arguments when --live is given (see main.cpp).

#include <QCoreApplication>

#include "cli_options.h"
#include "console.h"
#include "live_mode.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orventa-decode"));

    const auto parsed = orventa::ParseProgramArguments();
    if (const int* exitCode = std::get_if<int>(&parsed)) {
        return *exitCode;
    }
    const auto& options = std::get<orventa::CliOptions>(parsed);
    if (options.liveHost.isEmpty()) {
        orventa::PrintError(QStringLiteral("orventa-decode-live serves --live HOST:PORT only"));
        return 2;
    }
    return orventa::RunLiveMode(options);
}
