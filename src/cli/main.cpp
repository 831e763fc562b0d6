// orventa-decode: the headless decoder. Reads KISS logs and SatNOGS exports
// the way the window's imports do and writes one CSV row per counted record.
// With --live, --service or --forward it becomes orventa-decode-live, which
// holds the network: the TCP client and the SiDS forwarding; with --archive, --from or
// --to it becomes orventa-decode-archive, which holds the SQLite archive.

#include <stdlib.h>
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

// Becomes the helper program of that name (beside this one in a build
// tree, else where it is installed) with these arguments: the process, its
// streams and signals carry on. Returns only when that fails.
int BecomeHelper(const QString& name, std::vector<char*> arguments, const QString& mode) {
    QString path = orventa::FindHelperProgram(QCoreApplication::applicationDirPath(), name);
    if (path.isEmpty()) {
        path = orventa::InstalledHelperPath(name);
    }
    arguments.push_back(nullptr);
    const QByteArray program = QFile::encodeName(path);
    // The helpers hold a batch of frames and the receptions around it, some
    // 10 MB in many small blocks: with its heap in huge pages (where the
    // kernel offers them on request) archiving a log that is archived
    // already took a fifth less time, most of it spent in page faults.
    // A setting of the user's own is left as it is.
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 0);
    ::execv(program.constData(), arguments.data());
    orventa::PrintError(QStringLiteral("cannot start the %1, %2: %3")
                            .arg(mode, path, QString::fromLocal8Bit(std::strerror(errno))));
    return 1;
}

// The helper programs get the same arguments, and the file mode runs here.
int Run(const orventa::CliOptions& options, std::vector<char*> arguments) {
    // Once installed the helpers sit in another folder: the conf.ini the
    // window would read is named here, where it is known, right after the
    // program's name (before any "--").
    const QString programFolder = QCoreApplication::applicationDirPath();
    QByteArray config;
    // Live frames go into the archive with the station's callsign, also
    // when --db names the archive.
    const bool liveArchive = options.archive && !options.liveHost.isEmpty();
    if ((options.forward || liveArchive || options.service ||
         ((options.archive || !options.rangeFrom.isEmpty()) && options.database.isEmpty())) &&
        options.configFile.isEmpty()) {
        config =
            QFile::encodeName(orventa::FindConfigFile(orventa::UserStartupPlaces(programFolder)));
        static char option[] = "--config";
        if (!config.isEmpty()) {
            arguments.insert(arguments.begin() + 1, {option, config.data()});
        }
    }
    if (options.UsesArchive()) {
        return BecomeHelper(QStringLiteral("orventa-decode-archive"), arguments,
                            QStringLiteral("archive"));
    }
    const bool live = !options.liveHost.isEmpty() || options.service;
    if (live || options.forward) {
        // The same for the default log folder.
        QByteArray logDir;
        if (live && options.logDir.isEmpty()) {
            logDir = QFile::encodeName(
                orventa::DefaultOutputFolder(programFolder, orventa::UserLogFolder()));
            static char option[] = "--log-dir";
            arguments.insert(arguments.begin() + 1, {option, logDir.data()});
        }
        return BecomeHelper(QStringLiteral("orventa-decode-live"), arguments,
                            QStringLiteral("live mode"));
    }
    return orventa::RunFileMode(options);
}

}  // namespace

int main(int argc, char* argv[]) {
    return orventa::RunProgram(argc, argv, [&](const orventa::CliOptions& options) {
        return Run(options, std::vector<char*>(argv, argv + argc));
    });
}
