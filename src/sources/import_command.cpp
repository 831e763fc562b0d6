#include "import_command.h"

#include <algorithm>

#include "decoding/channel_catalogue.h"
#include "decoding/main_window_elements.h"

namespace orventa {

QStringList SortedPathList(QStringList paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return paths;
}

void PrepareImport(RecordStore& store, MainWindowElements& window) {
    InitChannelCatalogue(window);
    window.ClearChannelValues();
    store.Reset();
    // The navigator must not offer the records of the previous import.
    window.SetNavigatorMax(store.RecordCount);
    window.ClearDebugPane();
}

QList<FileFailure> ImportFiles(RecordStore& store, MainWindowElements& window,
                               const QStringList& paths, PumpEvents pump,
                               const PerFileAction& action) {
    QList<FileFailure> failures;
    for (const QString& path : paths) {
        store.CurrentPath = path;
        window.ShowStatus(store.CurrentPath);
        if (pump == PumpEvents::BeforeEachFile) {
            window.ProcessPendingEvents();
        }
        const QString reason = action(store, window, path);
        if (!reason.isEmpty()) {
            failures.push_back({path, reason});
        }
    }
    return failures;
}

}  // namespace orventa
