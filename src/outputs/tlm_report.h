#pragma once

#include <QByteArray>
#include <QString>

namespace orventa {

class MainWindowElements;
class RecordStore;

// The report's path while no file has been imported: the working folder.
inline constexpr char kDefaultTlmPath[] = "quillet.tlm";

// The report beside an input file: the file name's extension (from its last
// ".") becomes ".tlm"; a name without one gets ".tlm" appended. Dots in the
// folders never count, nor does the leading dot of a hidden name.
QString TlmReportPath(const QString& currentPath);

// The report of the record the channel grid shows, read from the grid's
// elements as they stand (typed text included): a banner, a rule, an empty
// line and one line per channel, "name padded to 20" + value + " " + unit.
// One byte per character (Latin-1); every line ends with CR LF.
QByteArray TlmReportText(const MainWindowElements& window);

// The "Write TLM File" command. An empty CurrentPath becomes kDefaultTlmPath
// for good. The report goes to reportPath when given, otherwise beside
// CurrentPath, replacing whatever the file held. The status line tells
// whether it has been written; false when it could not be.
bool WriteTlmFile(RecordStore& store, MainWindowElements& window,
                  const QString& reportPath = QString());

}  // namespace orventa
