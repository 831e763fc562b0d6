/*
 * Carries an import command from the clearing of store and window to the last file read. The
 * chosen paths are kept in the store's List3, so a cancelled dialog can fall back on them, and a
 * loop hands each path to the command's action. A failure alone does not stop the loop, only an
 * outcome with endsCommand does. Failures are collected, returned and joined into one status line.
 */
#include "import_command.h"

#include <QFileInfo>
#include <algorithm>

#include "decoding/channel_catalogue.h"
#include "decoding/channel_selection.h"
#include "decoding/main_window_elements.h"
#include "decoding/record_view.h"
#include "kiss_file_import.h"
#include "sample_data.h"

namespace orventa {

QStringList SortedPathList(QStringList paths) {
    // Paths that differ only in letter case compare equal, and the stable sort keeps those in the
    // order chosen. The comparison is plain text: log10.kss comes before log2.kss.
    std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return paths;
}

int SelectionTextLength(const QStringList& paths) {
    if (paths.size() == 1) {
        return static_cast<int>(paths.first().size());
    }
    qsizetype length = 0;
    for (const QString& path : paths) {
        // The 1 is the NUL before each name: a.kss and b.kss in C:/logs give 6 + 6 here and 7 for
        // the folder, 19 in all.
        length += 1 + QFileInfo(path).fileName().size();
    }
    if (!paths.isEmpty()) {
        length += QFileInfo(paths.first()).path().size();
    }
    // Capped before the cast, as a wrapped negative length would pass the caller's limit check.
    return static_cast<int>(std::min<qsizetype>(length, INT_MAX));
}

void PrepareImport(RecordStore& store, MainWindowElements& window) {
    InitChannelCatalogue(window);
    window.ClearChannelValues();
    // Must come before SetNavigatorMax, which takes over the RecordCount left by this call.
    store.Reset();
    // The navigator must not offer the records of the previous import.
    window.SetNavigatorMax(store.RecordCount);
    window.ClearDebugPane();
}

QList<FileFailure> ImportFiles(RecordStore& store, MainWindowElements& window,
                               const QStringList& paths, PumpEvents pump,
                               const PerFileAction& action, bool chosenByThisCommand) {
    QList<FileFailure> failures;
    for (const QString& path : paths) {
        store.CurrentPath = path;
        window.ShowStatus(store.CurrentPath);
        if (pump == PumpEvents::BeforeEachFile) {
            window.ProcessPendingEvents();
        }
        // Cleared for each file, since an action that does not set it would inherit the previous
        // file's answer.
        store.CurrentFileIsSample = false;
        const FileOutcome outcome = action(store, window, path, chosenByThisCommand);
        if (store.CurrentFileIsSample) {
            window.ShowStatus(SampleDataStatus(path));
        }
        if (!outcome.failure.isEmpty()) {
            const QString what = outcome.failureText.isEmpty()
                                     ? QStringLiteral(" could not be read: ") + outcome.failure
                                     : outcome.failureText;
            failures.push_back({path, outcome.failure, path + what});
        }
        if (outcome.endsCommand) {
            break;
        }
    }
    // Written after the loop, because each file's ShowStatus would overwrite it.
    if (!failures.isEmpty()) {
        window.ShowStatus(ImportFailureStatus(failures));
    }
    return failures;
}

QString ImportFailureStatus(const QList<FileFailure>& failures) {
    QStringList texts;
    for (const FileFailure& failure : failures) {
        texts << failure.text;
    }
    return texts.join(QStringLiteral("; "));
}

QList<FileFailure> RunImportCommand(RecordStore& store, MainWindowElements& window,
                                    OpenFileDialog& dialog, const ImportCommand& command) {
    PrepareImport(store, window);
    const OpenFileDialog::Choice choice = dialog.ShowOpen(command.filter);
    if (!choice.cancelled) {
        // A refused choice leaves List3 as it was, but the store has already been reset.
        if (SelectionTextLength(choice.paths) > kSelectionTextLimit) {
            window.ShowMessageBox(QString::fromUtf8(kTooManyFilesMessage), QString());
            return {};
        }
        store.List3 = SortedPathList(choice.paths);
        store.List3ChosenForSatnogs = command.forSatnogs;
    }
    // A cancelled dialog reads the previous choice again, whichever command
    // made it; the list is copied, as a pumped event may start another import.
    const QStringList paths = store.List3;
    // False when, say, a cancelled KISS dialog falls back on a list chosen with forSatnogs set.
    const bool chosenByThisCommand = store.List3ChosenForSatnogs == command.forSatnogs;
    return ImportFiles(store, window, paths, command.pump, command.action, chosenByThisCommand);
}

// Called from within the per-file action, so with several files it runs after each one.
void FinishImportedFile(RecordStore& store, MainWindowElements& window) {
    window.SetBusyPointer(false);
    window.SetOption1Checked(0, true);
    SelectChannel(store, window, 0);
    ShowNavigatorRecord(store, window);
}

FileOutcome KissFileAction(RecordStore& store, MainWindowElements& window, const QString& path,
                           bool /*chosenByThisCommand*/) {
    // The false lets the next file be read after a failure.
    return {ReadKissFile(store, window, path), false};
}

const ImportCommand& KissImportCommand() {
    static const ImportCommand command{QString::fromLatin1(kKissFilter), PumpEvents::BeforeEachFile,
                                       false, KissFileAction};
    return command;
}

}  // namespace orventa
