/*
 * Runs the named files through the ordinary import code and diverts the data frames it meets into
 * the archive. The feed must tap the store before the first file is read; its callback then adds
 * each batch and sums what was new. A final flush hands over the last, partly filled batch before
 * the totals are taken.
 */
#include "archive_import.h"

#include "archive_feed.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_store.h"
#include "sources/named_files_import.h"

namespace orventa {

ArchiveImportResult ArchiveFiles(TelemetryArchive& archive, const QStringList& paths,
                                 const std::function<void(int framesRead)>& progress,
                                 const QString& station) {
    ArchiveImportResult result;
    RecordStore store;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    window.showsAddressLine = false;  // nobody sees it

    ArchiveFeed feed([&](const QList<ArchiveFrame>& batch) {
        // An error raised in the middle of a file does not stop its import: later batches are
        // dropped here until the file loop looks at the error.
        if (!result.error.isEmpty()) {
            return;  // the archive stopped taking frames
        }
        const int added = archive.AddFrames(batch);
        if (added < 0) {
            result.error = archive.Error();
            return;
        }
        result.added += added;
        result.read += static_cast<int>(batch.size());
        if (progress && batch.size() == kArchiveBatch) {
            progress(result.read);
        }
    });
    feed.TapImports(store, station);
    // The store's records are not needed: the archive decodes the beacons
    // that are new to it.
    store.TapOnly = true;
    for (const QString& path : paths) {
        result.failures += ImportNamedFiles(store, window, {path}, false, &result.samples);
        if (!result.error.isEmpty()) {
            break;
        }
    }
    feed.Flush();
    // Replaces the running sum, which left out batches the archive refused.
    result.read = static_cast<int>(feed.Read());
    result.timeless = static_cast<int>(feed.Timeless());
    return result;
}

}  // namespace orventa
