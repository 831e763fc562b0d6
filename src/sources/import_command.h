#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "decoding/record_store.h"

namespace orventa {

class MainWindowElements;

inline constexpr const char* kKissFilter = "KISS Files (*.kss)|*.kss|All Files (*.*)|*.*";
inline constexpr const char* kCsvFilter = "Log Files (*.csv)|*.csv|All Files (*.*)|*.*";
inline constexpr const char* kTooManyFilesMessage = "Es wurden zu viele Dateien ausgewählt!";
// The open dialog hands back at most this many characters: the folder and
// the chosen names, each behind a NUL.
inline constexpr int kSelectionTextLimit = 2048;

// The paths in ascending order, letter case ignored, duplicates kept.
QStringList SortedPathList(QStringList paths);

// Length of the text the dialog returns for a selection: the path of a
// single file, or the folder followed by each name behind a NUL.
int SelectionTextLength(const QStringList& paths);

// The multi-select open dialog. The filter lists description and pattern
// pairs separated by "|"; the first pair is selected when it opens.
class OpenFileDialog {
  public:
    struct Choice {
        bool cancelled = false;
        QStringList paths;
    };
    virtual ~OpenFileDialog() = default;
    virtual Choice ShowOpen(const QString& filter) = 0;
};

// What became of one file of an import.
struct FileOutcome {
    QString failure;           // why the file was not read; empty when it was
    bool endsCommand = false;  // the files after it are not read
    // The status line's sentence for the failure, without the path; empty:
    // "could not be read: " and the reason.
    QString failureText = {};
};

// Reads one file into the store. chosenByThisCommand tells whether the
// path list was filled by the command that is running (and not left over
// from the other kind of import).
using PerFileAction = std::function<FileOutcome(RecordStore& store, MainWindowElements& window,
                                                const QString& path, bool chosenByThisCommand)>;

enum class PumpEvents { BeforeEachFile, Never };

// One of the two import commands of the File menu.
struct ImportCommand {
    QString filter;
    PumpEvents pump;
    bool forSatnogs;
    PerFileAction action;
};

struct FileFailure {
    QString path;
    QString reason;
    QString text;  // for the status line: the path, what failed and why
};

// One status line naming every file of an import that failed and why.
QString ImportFailureStatus(const QList<FileFailure>& failures);

// What an import does before it reads anything: the catalogue is written
// again, the value boxes and the debug pane emptied, the record count and
// the navigator reset.
void PrepareImport(RecordStore& store, MainWindowElements& window);

// Reads the paths in the given order: for each, CurrentPath and the status
// line name it, pending window events run when asked for, then the action.
// A file whose outcome ends the command stops the loop. When any file
// failed, the status line names each one and the reason at the end.
QList<FileFailure> ImportFiles(RecordStore& store, MainWindowElements& window,
                               const QStringList& paths, PumpEvents pump,
                               const PerFileAction& action, bool chosenByThisCommand = true);

// The whole command: prepare, let the user choose (a cancelled dialog
// reads the previous choice again; a choice too long for the dialog's text
// is refused with a message and reads nothing), then read every chosen file.
QList<FileFailure> RunImportCommand(RecordStore& store, MainWindowElements& window,
                                    OpenFileDialog& dialog, const ImportCommand& command);

// The end of every imported file, also of one that held nothing: the busy
// pointer goes, channel 0 is selected and charted, and the navigator's
// record is shown.
void FinishImportedFile(RecordStore& store, MainWindowElements& window);

// ReadKissFile as a per-file action.
FileOutcome KissFileAction(RecordStore& store, MainWindowElements& window, const QString& path,
                           bool chosenByThisCommand);
const ImportCommand& KissImportCommand();

}  // namespace orventa
