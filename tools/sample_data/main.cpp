// orventa_make_samples OUTPUT_DIR: writes the sample day of beacons into
// OUTPUT_DIR as orventa-sample.kss (a daily KISS log) and
// orventa-sample-satnogs.csv (the same beacons as a SatNOGS export). The
// files are the same on every run; examples/ holds them.

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <cstdio>

#include "sample_day.h"
#include "sample_files.h"

namespace {

// QSaveFile collects the bytes in a temporary file and puts it in place of path only on commit(),
// so a failed run leaves an earlier sample file as it was.
bool WriteWhole(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    // The order matters: a short write counts as failure and skips commit(), and the unfinished
    // temporary file is dropped when file goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        std::fprintf(stderr, "orventa_make_samples: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    std::printf("%s: %lld bytes\n", qPrintable(QDir::toNativeSeparators(path)),
                static_cast<long long>(content.size()));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // A leading dash is never taken as a directory name, so a mistyped option ends with the usage
    // text and exit code 2; a directory named -x can be given as ./-x.
    if (args.size() != 2 || args[1].startsWith(u'-')) {
        const bool help = args.size() == 2 && (args[1] == u"-h" || args[1] == u"--help");
        std::fprintf(help ? stdout : stderr,
                     "Usage: orventa_make_samples OUTPUT_DIR\n"
                     "Writes OUTPUT_DIR/orventa-sample.kss and "
                     "OUTPUT_DIR/orventa-sample-satnogs.csv:\n"
                     "a simulated day of ORVENTA beacons (the files of examples/).\n");
        return help ? 0 : 2;
    }
    const QDir dir(args[1]);
    // mkpath() also creates missing parent directories and succeeds if the directory already
    // exists.
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "orventa_make_samples: cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    const std::vector<orventa::samples::SampleBeacon> day = orventa::samples::SampleDay();
    // If the KISS log fails, && skips the export; if only the export fails, the new log stays.
    const bool ok = WriteWhole(dir.filePath(QStringLiteral("orventa-sample.kss")),
                               orventa::samples::SampleKissLog(day)) &&
                    WriteWhole(dir.filePath(QStringLiteral("orventa-sample-satnogs.csv")),
                               orventa::samples::SampleSatnogsExport(day));
    return ok ? 0 : 1;
}
