// orventa-decode: the headless decoder. Reads KISS logs and SatNOGS exports
// the way the window's imports do and writes one CSV row per counted record.
// With --live it becomes orventa-decode-live, which holds the TCP client.

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "cli_options.h"
#include "config/program_info.h"
#include "console.h"
#include "file_mode.h"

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
        const QByteArray program = QFile::encodeName(LiveProgram());
        ::execv(program.constData(), argv);
        orventa::PrintError(
            QStringLiteral("cannot start the live mode, %1: %2")
                .arg(QFile::decodeName(program), QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    return orventa::RunFileMode(options);
}
