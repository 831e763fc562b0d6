#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace orventa {

// The append-only journal files that keep frames across outages (the SiDS
// outbox, the archive's queue). Each line is one event, ending in "*" and
// the CRC-32 of the text before it, 8 upper-case hex digits. A line cut
// short by a power loss, or damaged, fails its check and is skipped by the
// reader; the others survive.

// The journal line of a content: content, "*", CRC and "\n".
QByteArray JournalLine(QByteArray content);

// The content of a line (without its "\n"), or nothing when the line is
// damaged.
std::optional<QByteArrayView> JournalLineContent(QByteArrayView line);

// Percent-encoding of a text field that keeps times and reasons readable;
// blanks and line ends are always encoded, since they delimit fields and
// lines.
QByteArray JournalField(const QString& text);
QString JournalFieldText(QByteArrayView field);

// Upper-case hex digits, an even number of them.
bool IsUpperHex(QByteArrayView text);

// Reads the journal at path whole into journal; a missing one is created
// empty (mode 0600), and its folder with it. What follows the last line end
// is a line cut short: it is cut off the file, so that the next line
// appended starts a line of its own. Returns an empty text, or why the
// journal could not be read, created or cut.
QString ReadJournal(const QString& path, QByteArray& journal);

// Appends whole lines with one write and one fdatasync. On a failure the
// file is cut back to its size before, so that it holds nothing the caller
// was told had failed. Returns an empty text, or why.
QString AppendToJournal(const QString& path, const QByteArray& lines);

// Replaces the journal whole and atomically with journal (the old file
// stays on a failure). Returns an empty text, or why.
QString RewriteJournal(const QString& path, const QByteArray& journal);

}  // namespace orventa
