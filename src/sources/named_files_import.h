#pragma once

#include <QStringList>

#include "import_command.h"

namespace orventa {

// Imports files named on a command line as if chosen together in the open
// dialog: into a store emptied first, in sorted order, ".csv" files as
// SatNOGS exports and every other file as a KISS log. Exports are only
// rewritten (bare LF line ends) when mayRewriteExports is set. The paths of
// files that hold the program's sample data go into samples when given.
QList<FileFailure> ImportNamedFiles(RecordStore& store, MainWindowElements& window,
                                    const QStringList& paths, bool mayRewriteExports,
                                    QStringList* samples = nullptr);

}  // namespace orventa
