#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace orventa {

// The lines of the append-only journal files that keep frames across
// outages (the SiDS outbox, the archive's queue; their files are
// SharedJournal's). Each line is one event, ending in "*" and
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

}  // namespace orventa
