// orventa-decode: the headless decoder. Reads KISS logs and SatNOGS exports
// the way the window's imports do and writes one CSV row per counted record.
// With --live or --forward it becomes orventa-decode-live, which holds the
// network: the TCP client and the SiDS forwarding.

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli_options.h"
#include "config/program_info.h"
#include "config/startup.h"
#include "console.h"
#include "file_mode.h"
#include "sources/live_log.h"

namespace {

// The live program: beside this one (the build folder), else where it is
// installed.
QString LiveProgram() {
    const QString name = QStringLiteral("orventa-decode-live");
    const QString found = orventa::FindHelperProgram(QCoreApplication::applicationDirPath(), name);
    return found.isEmpty() ? orventa::InstalledHelperPath(name) : found;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orventa-decode"));

    const auto parsed = orventa::ParseProgramArguments();
    if (const int* exitCode = std::get_if<int>(&parsed)) {
        return *exitCode;
    }
    const auto& options = std::get<orventa::CliOptions>(parsed);
    if (!options.liveHost.isEmpty() || options.forward) {
        // The same arguments; the process, its streams and signals carry on.
        // The live program sits in another folder once installed, so the
        // default log folder is named here, where it is known.
        // So are the conf.ini the window would read and the default log
        // folder; they go right after the program's name, before any "--".
        std::vector<char*> arguments(argv, argv + argc);
        const QString programFolder = QCoreApplication::applicationDirPath();
        QByteArray logDir;
        if (!options.liveHost.isEmpty() && options.logDir.isEmpty()) {
            logDir = QFile::encodeName(
                orventa::DefaultOutputFolder(programFolder, orventa::UserLogFolder()));
            static char option[] = "--log-dir";
            arguments.insert(arguments.begin() + 1, {option, logDir.data()});
        }
        QByteArray config;
        if (options.forward && options.configFile.isEmpty()) {
            config = QFile::encodeName(
                orventa::FindConfigFile(orventa::UserStartupPlaces(programFolder)));
            static char option[] = "--config";
            if (!config.isEmpty()) {
                arguments.insert(arguments.begin() + 1, {option, config.data()});
            }
        }
        arguments.push_back(nullptr);
        const QByteArray program = QFile::encodeName(LiveProgram());
        ::execv(program.constData(), arguments.data());
        orventa::PrintError(
            QStringLiteral("cannot start the live mode, %1: %2")
                .arg(QFile::decodeName(program), QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    return orventa::RunFileMode(options);
}
