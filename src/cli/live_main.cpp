// orventa-decode-live: the network modes of orventa-decode, which starts it
// with its own arguments when --live or --forward is given (see main.cpp).

#include <QCoreApplication>

#include "cli_options.h"
#include "console.h"
#include "forward_mode.h"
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
        if (options.forward) {
            return orventa::RunForwardFiles(options);
        }
        orventa::PrintError(
            QStringLiteral("orventa-decode-live serves --live HOST:PORT and --forward only"));
        return 2;
    }
    return orventa::RunLiveMode(options);
}
