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
                                    const QStringList& paths, bool mayRewriteExports) {
    PrepareImport(store, window);
    store.List3 = SortedPathList(paths);
    store.List3ChosenForSatnogs = std::all_of(paths.begin(), paths.end(), IsSatnogsExport);
    const PerFileAction byType = [mayRewriteExports](RecordStore& s, MainWindowElements& w,
                                                     const QString& path, bool) {
        if (IsSatnogsExport(path)) {
            return SatnogsFileAction(s, w, path, mayRewriteExports);
        }
        w.ProcessPendingEvents();  // as the KISS command does before each file
        return KissFileAction(s, w, path, true);
    };
    const QStringList list = store.List3;
    return ImportFiles(store, window, list, PumpEvents::Never, byType);
}

}  // namespace orventa
