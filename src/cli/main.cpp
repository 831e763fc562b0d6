// orventa-decode: the headless decoder. Reads KISS logs and SatNOGS exports
// the way the window's imports do and writes one CSV row per counted record.

#include <QCoreApplication>

#include "cli_options.h"
#include "console.h"
#include "file_mode.h"
#include "live_mode.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orventa-decode"));

    const auto parsed = orventa::ParseCliOptions(QCoreApplication::arguments());
    if (const auto* usage = std::get_if<orventa::CliUsage>(&parsed)) {
        orventa::Print(usage->exitCode == 0 ? stdout : stderr, usage->text);
        return usage->exitCode;
    }
    const auto& options = std::get<orventa::CliOptions>(parsed);
    return options.liveHost.isEmpty() ? orventa::RunFileMode(options)
                                      : orventa::RunLiveMode(options);
}
