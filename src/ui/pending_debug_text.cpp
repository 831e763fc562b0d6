/*
 * Packs lines into one byte buffer and turns them into text only when Take is called. AddLine and
 * AddFrame both go through AddEntry, which writes a fixed header, the head and the body; Take
 * walks the entries by the lengths in those headers, first to measure and then to write. The
 * layout is therefore shared by AddEntry and both loops of Take, and a change to one needs the
 * others changed too.
 */
#include "pending_debug_text.h"

#include <algorithm>
#include <cstring>

#include "decoding/number_text.h"

namespace orventa {

namespace {

constexpr char kLine = 'L';       // the head is the whole line
constexpr char kFrameBytes = 'B';  // head " | " and the body's bytes in hexadecimal
constexpr char kFrameText = 'T';   // head " | " and the body as it is
constexpr char kSeparator[] = " | ";
constexpr qsizetype kSeparatorLength = 3;

// Lengths are stored in 32 bits, so a head or a body has to be shorter than 4 GiB.
void PutLength(char* out, qsizetype length) {
    const auto value = static_cast<std::uint32_t>(length);
    std::memcpy(out, &value, sizeof value);
}

// Copied rather than read through a pointer, because a length starts one byte after the kind and
// so may lie at an unaligned address.
qsizetype GetLength(const char* in) {
    std::uint32_t value = 0;
    std::memcpy(&value, in, sizeof value);
    return static_cast<qsizetype>(value);
}

// One kind byte and two four-byte lengths, 9 bytes: a head of 8 characters with a frame of 2 bytes
// takes 19.
constexpr qsizetype kEntryHeader = 1 + 2 * sizeof(std::uint32_t);

}  // namespace

void PendingDebugText::Reserve(qsizetype bytes) {
    // Counted from the bytes already held, not from the capacity; a negative request adds nothing.
    entries_.reserve(entries_.size() + static_cast<std::size_t>(std::max<qsizetype>(bytes, 0)));
}

void PendingDebugText::AddEntry(char kind, const QString& head, QByteArrayView body) {
    const std::size_t at = entries_.size();
    const std::size_t needed =
        at + static_cast<std::size_t>(kEntryHeader + head.size() + body.size());
    if (needed > entries_.capacity()) {
        // At least doubling keeps a long run of small entries from copying the whole buffer at
        // each one.
        entries_.reserve(std::max(needed, 2 * entries_.capacity()));
    }
    entries_.resize(needed);
    // Taken after the resize, which may have moved the buffer; the offset stays valid, a pointer
    // from before would not.
    char* out = entries_.data() + at;
    *out++ = kind;
    PutLength(out, head.size());
    PutLength(out + sizeof(std::uint32_t), body.size());
    out += 2 * sizeof(std::uint32_t);
    const auto* chars = reinterpret_cast<const char16_t*>(head.utf16());
    for (qsizetype i = 0; i < head.size(); ++i) {
        // Keeps the low byte of each UTF-16 unit, which is the Latin-1 code only up to U+00FF.
        out[i] = static_cast<char>(chars[i]);
    }
    out += head.size();
    // An empty body may have a null pointer, which memcpy must not be given even for zero bytes.
    if (!body.isEmpty()) {
        std::memcpy(out, body.data(), static_cast<std::size_t>(body.size()));
    }
}

void PendingDebugText::AddLine(const QString& text) {
    AddEntry(kLine, text, {});
}

void PendingDebugText::AddFrame(const QString& rxTime, std::span<const std::uint8_t> frame,
                                QByteArrayView hexText) {
    if (hexText.isEmpty()) {
        AddEntry(kFrameBytes, rxTime,
                 QByteArrayView(reinterpret_cast<const char*>(frame.data()),
                                static_cast<qsizetype>(frame.size())));
    } else {
        AddEntry(kFrameText, rxTime, hexText);
    }
}

QString PendingDebugText::Take() {
    // The text's length first, then one pass that writes it.
    qsizetype length = 0;
    for (const char* in = entries_.data(); in < entries_.data() + entries_.size();) {
        const char kind = in[0];
        const qsizetype head = GetLength(in + 1);
        const qsizetype body = GetLength(in + 1 + sizeof(std::uint32_t));
        // The 2 is for CR LF. A head of 8 and a frame of 2 bytes give 8 + 2 + 3 + 4 = 17
        // characters.
        length += head + 2;
        if (kind != kLine) {
            length += kSeparatorLength + (kind == kFrameBytes ? 2 * body : body);
        }
        in += kEntryHeader + head + body;
    }
    // Left unset because the second pass fills it exactly; a byte written there but not counted
    // above would run past the end.
    QByteArray text(length, Qt::Uninitialized);
    char* out = text.data();
    for (const char* in = entries_.data(); in < entries_.data() + entries_.size();) {
        const char kind = in[0];
        const qsizetype head = GetLength(in + 1);
        const qsizetype body = GetLength(in + 1 + sizeof(std::uint32_t));
        in += kEntryHeader;
        std::memcpy(out, in, static_cast<std::size_t>(head));
        out += head;
        in += head;
        if (kind != kLine) {
            std::memcpy(out, kSeparator, kSeparatorLength);
            out += kSeparatorLength;
        }
        if (kind == kFrameBytes) {
            out = WriteHexDigits(out, in, body);
        } else if (kind == kFrameText) {
            std::memcpy(out, in, static_cast<std::size_t>(body));
            out += body;
        }
        in += body;
        *out++ = '\r';
        *out++ = '\n';
    }
    // The entries are released before the text is widened to UTF-16, so the two do not take up
    // memory together.
    Clear();
    return QString::fromLatin1(text);
}

void PendingDebugText::Clear() {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    decltype(entries_)().swap(entries_);
}

}  // namespace orventa
