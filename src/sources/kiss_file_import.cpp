#include "kiss_file_import.h"

#include <cstring>
#include <span>

#include "decoding/beacon_decoder.h"
#include "decoding/main_window_elements.h"
#include "file_bytes.h"
#include "import_command.h"
#include "kiss_framing.h"
#include "sample_data.h"

namespace orventa {

void DecodeKissStream(RecordStore& store, MainWindowElements& window, const QByteArray& content,
                      const std::function<void(qsizetype)>& readUpTo) {
    constexpr qsizetype kReadStep = qsizetype{1} << 18;
    qsizetype nextReport = kReadStep;
    // Piece by piece, without a list of them: memory follows the frames.
    QByteArray unescaped;
    const AddressLineAtEnd addressLine(store, window);
    window.ExpectDebugFrames(content.size());
    store.CurrentFileIsSample = IsSampleKissLog(content);
    const bool tap = store.DataFrameTap && !store.CurrentFileIsSample;
    ForEachKissPiece(content, [&](QByteArrayView piece) {
        if (readUpTo) {
            const qsizetype at = piece.data() - content.constData();
            if (at >= nextReport) {
                readUpTo(at);
                nextReport = at + kReadStep;
            }
        }
        // Most frames hold no escape and are read where they lie.
        QByteArrayView frame = piece;
        if (std::memchr(piece.data(), static_cast<unsigned char>(kFesc),
                        static_cast<std::size_t>(piece.size())) != nullptr) {
            unescaped = UnescapeKissFrame(piece);
            frame = unescaped;
        }
        if (IsKissTimestampFrame(frame)) {
            TimestampFromKissFrame(store, frame);
            return;
        }
        if (tap && frame.size() - 1 > kMaxIgnoredPayload && (frame[0] & 0x0F) == 0) {
            // a data frame
            store.DataFrameTap(frame.sliced(1), store.CurrentRxTime,
                               RecordStore::FrameOrigin::KissLog);
        }
        if (frame.size() == kBeaconFrameLength + 1 && !store.TapOnly) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
            DecodeBeaconFrame(store, window, std::span(bytes + 1, kBeaconFrameLength));
        }
    });
}

QString ReadKissFile(RecordStore& store, MainWindowElements& window, const QString& path) {
    QString reason;
    {
        FileContent content;
        reason = ReadFileBytes(path, content);
        // The pages read are given back as the walk goes on: the frames'
        // bytes that are kept (debug pane, archive) are copies.
        qsizetype released = 0;
        DecodeKissStream(store, window, content.bytes, [&](qsizetype upTo) {
            ReleaseMappedPages(content, released, upTo);
            released = upTo;
        });
    }
    // The file's pages are given back before the chart is drawn.
    FinishImportedFile(store, window);
    return reason;
}

}  // namespace orventa
