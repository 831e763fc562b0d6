#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "decoding/large_pages.h"

namespace orventa {

// The debug pane's lines that are not in the pane yet. A decoded frame is
// kept as its bytes, and its hexadecimal digits are written only when the
// pane is seen: most imports never show it, and the digits of 10,000
// frames cost as much as decoding them. Lines are kept as Latin-1 (frame
// times, hexadecimal digits and the import's counts are ASCII).
class PendingDebugText {
  public:
    // A line as it is.
    void AddLine(const QString& text);
    // "rxTime | " and hexText, or the frame's bytes in upper-case
    // hexadecimal when hexText is empty.
    void AddFrame(const QString& rxTime, std::span<const std::uint8_t> frame,
                  QByteArrayView hexText);
    // Room for about this many more bytes of lines, taken at once: in large
    // pages where the system has them, so that filling it costs no trap a
    // page (see large_pages.h).
    void Reserve(qsizetype bytes);
    bool IsEmpty() const { return entries_.empty(); }
    // Every line kept, each ended by CR LF, in the order added; nothing is
    // kept afterwards.
    QString Take();
    void Clear();

  private:
    void AddEntry(char kind, const QString& head, QByteArrayView body);

    // Entries one after another: a kind byte, the head's and the body's
    // lengths, then the head and the body.
    std::vector<char, UnsetLargePageAllocator<char>> entries_;
};

}  // namespace orventa
