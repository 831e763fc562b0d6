#include "archive_import.h"

#include "archive_time.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_store.h"
#include "sources/named_files_import.h"

namespace orventa {

ArchiveImportResult ArchiveFiles(TelemetryArchive& archive, const QStringList& paths,
                                 const std::function<void(int framesRead)>& progress) {
    ArchiveImportResult result;
    RecordStore store;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    window.showsAddressLine = false;  // nobody sees it

    QList<ArchiveFrame> batch;
    const auto flush = [&] {
        if (batch.isEmpty() || !result.error.isEmpty()) {
            batch.clear();
            return;
        }
        const int added = archive.AddFrames(batch);
        if (added < 0) {
            result.error = archive.Error();
        } else {
            result.added += added;
            if (progress && batch.size() == kArchiveBatch) {
                progress(result.read);
            }
        }
        batch.clear();
    };

    QString source;
    store.DataFrameTap = [&](QByteArrayView frame, const QString& rxTime) {
        const std::optional<ArchiveTime> time = NormaliseRxTime(rxTime);
        if (!time) {
            ++result.timeless;
            return;
        }
        ++result.read;
        batch.append(ArchiveFrame{frame.toByteArray(), time->text, time->wholeSecond, source, {}});
        if (batch.size() >= kArchiveBatch) {
            flush();
        }
    };
    // One file at a time, so that each frame is known to come from a log or
    // an export. The store's records are not needed: every frame passes the
    // tap before the store takes it, also once a file has filled the store.
    for (const QString& path : paths) {
        source = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)
                     ? QStringLiteral("satnogs")
                     : QStringLiteral("kiss");
        result.failures += ImportNamedFiles(store, window, {path}, false);
        if (!result.error.isEmpty()) {
            break;
        }
    }
    flush();
    return result;
}

}  // namespace orventa
