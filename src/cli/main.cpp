// orventa-decode: the headless decoder. Reads KISS logs and SatNOGS exports
// the way the window's imports do and writes one CSV row per counted record.
// With --live it becomes orventa-decode-live, which holds the TCP client.

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli_options.h"
#include "config/program_info.h"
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
    if (!options.liveHost.isEmpty()) {
        // The same arguments; the process, its streams and signals carry on.
        // The live program sits in another folder once installed, so the
        // default log folder is named here, where it is known.
        std::vector<char*> arguments(argv, argv + argc);
        QByteArray logDir;
        if (options.logDir.isEmpty()) {
            logDir = QFile::encodeName(orventa::DefaultOutputFolder(
                QCoreApplication::applicationDirPath(), orventa::UserLogFolder()));
            // Right after the program's name, before any "--".
            static char option[] = "--log-dir";
            arguments.insert(arguments.begin() + 1, {option, logDir.data()});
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
