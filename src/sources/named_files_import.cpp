#include "named_files_import.h"

#include <algorithm>

#include "decoding/main_window_elements.h"
#include "satnogs_import.h"

namespace orventa {

namespace {
bool IsSatnogsExport(const QString& path) {
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}
}  // namespace

QList<FileFailure> ImportNamedFiles(RecordStore& store, MainWindowElements& window,
                                    const QStringList& paths, bool mayRewriteExports,
                                    QStringList* samples) {
    PrepareImport(store, window);
    store.List3 = SortedPathList(paths);
    store.List3ChosenForSatnogs = std::all_of(paths.begin(), paths.end(), IsSatnogsExport);
    // Before the first file nothing is waiting to be seen: the window's
    // first paint then shows the data, not an empty window a moment before.
    bool first = true;
    const PerFileAction byType = [mayRewriteExports, samples, &first](RecordStore& s,
                                                                      MainWindowElements& w,
                                                                      const QString& path, bool) {
        FileOutcome outcome;
        const bool pump = !first;
        first = false;
        if (IsSatnogsExport(path)) {
            outcome = SatnogsFileAction(s, w, path, mayRewriteExports);
        } else {
            if (pump) {
                w.ProcessPendingEvents();  // as the KISS command does before each file
            }
            outcome = KissFileAction(s, w, path, true);
        }
        if (samples != nullptr && s.CurrentFileIsSample) {
            samples->append(path);
        }
        return outcome;
    };
    const QStringList list = store.List3;
    return ImportFiles(store, window, list, PumpEvents::Never, byType);
}

}  // namespace orventa
