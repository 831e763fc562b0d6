#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>

#include "decoding/record_store.h"
#include "file_bytes.h"
#include "import_command.h"

namespace orventa {

class MainWindowElements;

// A SatNOGS export holds one received frame per line, lines ending in
// CR LF: characters 1-19 the reception time, character 20 a separator,
// then the frame as hexadecimal text. Newer exports add further fields
// behind a "|" after the hex text. The file is handled as bytes, one
// character per byte.

// The text with every LF turned into CR LF when it holds no CR LF at all;
// otherwise, and for text without any LF, the text unchanged.
QByteArray RepairLineEnds(const QByteArray& content);

// Lines 1.. of the file (entry 0 of the result is line 1), every run of
// identical consecutive lines cut to its first line. Fewer than two lines
// are handed back as they are. afterEach is told each line number as it
// is compared.
QList<QByteArrayView> RemoveAdjacentDuplicates(const QList<QByteArrayView>& pieces,
                                               const std::function<void(int)>& afterEach = {});

// Decodes every line that holds a 239-byte frame, from the last line of the
// text to the first, so that the newest frame of an export is counted
// first; identical consecutive lines count once. Writes the two line counts
// to the debug pane, then selects channel 0 and refreshes the chart, the
// counter and the record view.
void ReadSatnogsCsv(RecordStore& store, MainWindowElements& window, const QByteArray& content);

// How a file's converted text is written back; ReplaceFileContent unless a
// caller needs another way.
using ContentWriter = std::function<QString(const QString& path, const QByteArray& content)>;

// Reads one export file whole, mends LF-only line ends and decodes it. The
// mended text is written back to the file only when mayRewrite is set and
// the file's owner may write it; otherwise it is used in memory alone. A file that cannot be read counts
// as empty and its reason is returned as the failure. When the file cannot
// be rewritten, nothing of it is decoded, the status line says which way the
// rewrite took and why it failed, and the outcome ends the command.
FileOutcome ReadSatnogsFile(RecordStore& store, MainWindowElements& window, const QString& path,
                            bool mayRewrite, const ContentWriter& write = ReplaceFileContent);

// ReadSatnogsFile as a per-file action: files are rewritten only when the
// path list was chosen by the SatNOGS command itself.
FileOutcome SatnogsFileAction(RecordStore& store, MainWindowElements& window, const QString& path,
                              bool chosenByThisCommand);
const ImportCommand& SatnogsImportCommand();

}  // namespace orventa
