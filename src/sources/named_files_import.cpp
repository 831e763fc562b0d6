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
    const PerFileAction byType = [mayRewriteExports, samples](RecordStore& s,
                                                              MainWindowElements& w,
                                                              const QString& path, bool) {
        FileOutcome outcome;
        if (IsSatnogsExport(path)) {
            outcome = SatnogsFileAction(s, w, path, mayRewriteExports);
        } else {
            w.ProcessPendingEvents();  // as the KISS command does before each file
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
