#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "decoding/record_store.h"

namespace orventa {

class MainWindowElements;

// The paths in ascending order, letter case ignored, duplicates kept.
QStringList SortedPathList(QStringList paths);

// What an import does before it reads anything: the catalogue is written
// again, the value boxes and the debug pane emptied, the record count and
// the navigator reset.
void PrepareImport(RecordStore& store, MainWindowElements& window);

// Reads one file into the store; returns an empty text, or why the file
// could not be read.
using PerFileAction =
    std::function<QString(RecordStore& store, MainWindowElements& window, const QString& path)>;

struct FileFailure {
    QString path;
    QString reason;
};

enum class PumpEvents { BeforeEachFile, Never };

// Reads the paths in the given order: for each, CurrentPath and the status
// line name it, pending window events run when asked for, then the action.
QList<FileFailure> ImportFiles(RecordStore& store, MainWindowElements& window,
                               const QStringList& paths, PumpEvents pump,
                               const PerFileAction& action);

}  // namespace orventa
