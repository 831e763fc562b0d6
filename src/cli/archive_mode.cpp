/*
 * Runs the archive side of the command line: it chooses and opens the archive, imports the given
 * files, then writes the CSV of a time range. The import comes first, so a range asked for in the
 * same run includes the frames just added. Messages go through PrintError, while standard output
 * carries the CSV alone.
 */
#include "archive_mode.h"

#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/archive_import.h"
#include "archive_choice.h"
#include "archive/telemetry_archive.h"
#include "console.h"
#include "sources/sample_data.h"

namespace orventa {

namespace {

constexpr int kExitFailure = 1;

}  // namespace

int RunArchiveMode(const CliOptions& options) {
    const std::optional<ArchiveTarget> target = ChooseArchive(options);
    if (!target) {
        return kExitFailure;
    }
    const QString path = target->kind == ArchiveTarget::Kind::Sqlite ? target->path
                                                                      : target->Describe();
    TelemetryArchive archive;
    if (const QString reason = archive.Open(*target, options.archive); !reason.isEmpty()) {
        PrintError(QStringLiteral("cannot open the archive %1: %2").arg(path, reason));
        return kExitFailure;
    }
    // A failed import only clears this flag; the range is still written afterwards, and the exit
    // code tells of the failure.
    bool ok = true;
    if (options.archive) {
        QStringList files = options.files;
        for (QString& file : files) {
            // The import takes paths, so standard input is given to it as one.
            if (file == u'-') {
                file = QStringLiteral("/dev/stdin");
            }
        }
        const ArchiveImportResult result = ArchiveFiles(
            archive, files, [](int read) { PrintError(QStringLiteral("%1 frames read").arg(read)); },
            options.station);
        for (const auto& failure : result.failures) {
            PrintError(QStringLiteral("cannot read %1: %2").arg(failure.path, failure.reason));
        }
        for (const QString& sample : result.samples) {
            PrintError(sample + SampleDataNote());
        }
        if (result.timeless > 0) {
            PrintError(QStringLiteral("%1 frames have no reception time that can be read and are "
                                      "not archived")
                           .arg(result.timeless));
        }
        if (!result.error.isEmpty()) {
            PrintError(QStringLiteral("cannot write the archive %1: %2").arg(path, result.error));
        }
        PrintError(QStringLiteral("%1 frames read, %2 new").arg(result.read).arg(result.added));
        // Sample data and frames without a readable time are reported above but do not make the
        // run fail.
        ok = result.failures.isEmpty() && result.error.isEmpty();
    }
    // ParseCliOptions sets both bounds or neither, so looking at one is enough.
    if (!options.rangeFrom.isEmpty()) {
        bool sinkFailed = false;
        const bool written =
            archive.RangeCsv(options.rangeFrom, options.rangeTo, [&](const std::string& slice) {
                // Remembers that it was the output that failed, since RangeCsv returns false for
                // that and for a failed read alike.
                sinkFailed = std::fwrite(slice.data(), 1, slice.size(), stdout) != slice.size();
                return !sinkFailed;
            });
        if (!written && !sinkFailed) {
            PrintError(QStringLiteral("cannot read the archive %1: %2").arg(path, archive.Error()));
            // fwrite may only have filled the buffer, so a full disk can show up as late as this
            // flush. Without it, a truncated CSV would end with exit code 0.
            ok = false;
        } else if (!written || std::fflush(stdout) != 0) {
            PrintError(QStringLiteral("cannot write the CSV to standard output: ") +
                       QString::fromLocal8Bit(std::strerror(errno)));
            ok = false;
        }
    }
    return ok ? 0 : kExitFailure;
}

}  // namespace orventa
