#include "kiss_file_import.h"

#include <span>

#include "decoding/beacon_decoder.h"
#include "decoding/main_window_elements.h"
#include "decoding/number_text.h"
#include "file_bytes.h"
#include "import_command.h"
#include "kiss_framing.h"

namespace orventa {

void DecodeKissStream(RecordStore& store, MainWindowElements& window, const QByteArray& content) {
    // Piece by piece, without a list of them: memory follows the frames.
    ForEachKissPiece(content, [&](QByteArrayView piece) {
        const QByteArray frame = UnescapeKissFrame(piece);
        if (IsKissTimestampFrame(frame)) {
            TimestampFromKissFrame(store, frame);
            return;
        }
        store.CurrentFrameHex.resize(0);  // keeps its buffer for the next frame
        AppendHexDigits(store.CurrentFrameHex, frame.constData() + 1, frame.size() - 1);
        if (frame.size() == kBeaconFrameLength + 1) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.constData());
            DecodeBeaconFrame(store, window, std::span(bytes + 1, kBeaconFrameLength));
        }
    });
}

QString ReadKissFile(RecordStore& store, MainWindowElements& window, const QString& path) {
    QByteArray content;
    const QString reason = ReadFileBytes(path, content);
    DecodeKissStream(store, window, content);

    FinishImportedFile(store, window);
    return reason;
}

}  // namespace orventa
