#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "archive_feed.h"
#include "sources/import_command.h"
#include "telemetry_archive.h"

namespace orventa {

struct ArchiveImportResult {
    int read = 0;                 // data frames with a reception time
    int added = 0;                // of them new to the archive
    int timeless = 0;             // data frames without a reception time that can be read
    QList<FileFailure> failures;  // files that could not be read
    QStringList samples;          // files of sample data, whose frames are not archived
    QString error;                // why the archive stopped taking frames
};

// Reads KISS logs and SatNOGS exports (".csv") as the imports read them and
// puts every data frame they hold, with its reception time, into the
// archive, in batches of kArchiveBatch frames, one transaction each.
// progress is called with the number of frames read after each batch. The
// receptions are those of station, unknown when it is empty.
inline constexpr int kArchiveBatch = ArchiveFeed::kBatch;
ArchiveImportResult ArchiveFiles(TelemetryArchive& archive, const QStringList& paths,
                                 const std::function<void(int framesRead)>& progress = {},
                                 const QString& station = {});

}  // namespace orventa
