/*
 * Packs a text into a checksummed journal line and unpacks it again, and escapes field texts so
 * that they fit inside one. JournalLine and JournalLineContent both go through CrcText, so the
 * reader accepts exactly the form the writer produces.
 */
#include "journal_file.h"

#include <QUrl>
#include <algorithm>
#include <array>

namespace orventa {

namespace {

// "*" and eight hex digits.
constexpr qsizetype kCrcLength = 9;

// CRC-32 as zlib and Ethernet compute it (reflected, polynomial 0xEDB88320).
constexpr std::array<quint32, 256> kCrcTable = [] {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

quint32 Crc32(QByteArrayView bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : bytes) {
        crc = kCrcTable[(crc ^ static_cast<quint8>(b)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

QByteArray CrcText(QByteArrayView content) {
    // Padded to a fixed width: a CRC of 0x1A2B gives "00001A2B", which lets the reader find the
    // "*" by counting from the end.
    return QByteArray::number(Crc32(content), 16).toUpper().rightJustified(8, '0');
}

}  // namespace

QByteArray JournalLine(QByteArray content) {
    const QByteArray crc = CrcText(content);
    return content.append('*').append(crc).append('\n');
}

std::optional<QByteArrayView> JournalLineContent(QByteArrayView line) {
    // Counted from the end, so a "*" within the content does no harm.
    if (line.size() < kCrcLength || line[line.size() - kCrcLength] != '*') {
        return std::nullopt;
    }
    const QByteArrayView content = line.first(line.size() - kCrcLength);
    if (CrcText(content) != line.last(kCrcLength - 1)) {
        return std::nullopt;
    }
    // A view into the caller's line, valid only while those bytes live.
    return content;
}

QByteArray JournalField(const QString& text) {
    return QUrl::toPercentEncoding(text, ":/()',;=");
}

QString JournalFieldText(QByteArrayView field) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field.toByteArray()));
}

bool IsUpperHex(QByteArrayView text) {
    // An empty text passes.
    return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

}  // namespace orventa
