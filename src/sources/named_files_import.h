#pragma once

#include <QStringList>

#include "import_command.h"

namespace orventa {

// Imports files named on a command line as if chosen together in the open
// dialog: into a store emptied first, in sorted order, ".csv" files as
// SatNOGS exports and every other file as a KISS log. Exports are only
// rewritten (bare LF line ends) when mayRewriteExports is set.
QList<FileFailure> ImportNamedFiles(RecordStore& store, MainWindowElements& window,
                                    const QStringList& paths, bool mayRewriteExports);

}  // namespace orventa
