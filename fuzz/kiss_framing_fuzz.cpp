// The KISS stream splitter and the unescaping of its pieces, on any bytes.
#include <QList>

#include "fuzz_support.h"
#include "sources/kiss_framing.h"

using namespace orventa;

// Runs one input through both ways of splitting a KISS stream and aborts unless they yield equal
// pieces in the same order. Each piece is then unescaped, and a resulting timestamp frame is read
// into the shared store. The raw input finally takes the same steps as one chunk, without being
// split first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QList<QByteArrayView> pieces = SplitKissStream(bytes);

    qsizetype visited = 0;
    ForEachKissPiece(bytes, [&](QByteArrayView piece) {
        // The bound is tested first, so a surplus piece fails here instead of indexing past the
        // list.
        if (visited >= pieces.size() || pieces[visited] != piece) {
            fuzz::Fail("ForEachKissPiece and SplitKissStream give other pieces");
        }
        ++visited;
    });
    // Catches the opposite case: three pieces listed but two visited passes every comparison
    // above.
    if (visited != pieces.size()) {
        fuzz::Fail("ForEachKissPiece visits fewer pieces than SplitKissStream returns");
    }

    RecordStore& store = fuzz::FreshStore();
    for (const QByteArrayView piece : pieces) {
        if (piece.isEmpty() || piece.contains(kFend)) {
            fuzz::Fail("a piece is empty or holds a FEND");
        }
        const QByteArray frame = UnescapeKissFrame(piece);
        if (frame.size() > piece.size()) {
            fuzz::Fail("unescaping made a frame longer");
        }
        if (IsKissTimestampFrame(frame)) {
            TimestampFromKissFrame(store, frame);
        }
    }
    // A received chunk taken whole, FENDs and all.
    if (UnescapeKissChunk(bytes).size() > bytes.size()) {
        fuzz::Fail("unescaping made a chunk longer");
    }
    if (IsKissTimestampFrame(bytes)) {
        TimestampFromKissFrame(store, bytes);
    }
    return 0;
}
