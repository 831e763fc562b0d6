/*
 * Each text is written in one call and flushed at once, so none of it waits in the stream's
 * buffer.
 */
#include "console.h"

namespace orventa {

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void PrintError(const QString& text) {
    Print(stderr, QStringLiteral("orventa-decode: ") + text + u'\n');
}

}  // namespace orventa
