// The live stream splitter: bytes arriving in reads of any size. The first
// byte of the input sets the read sizes, the rest is the stream.
#include <QList>
#include <algorithm>

#include "fuzz_support.h"
#include "sources/kiss_framing.h"
#include "sources/live_kiss_stream.h"

using namespace orventa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const qsizetype step = 1 + data[0];
    const QByteArray stream = fuzz::Bytes(data + 1, size - 1);

    // The whole stream in one read, and the same stream in reads of `step`
    // bytes: as long as no unfinished frame outgrows the limit, the reads'
    // sizes must not change the frames.
    KissStreamSplitter whole;
    const QList<QByteArray> expected = whole.Feed(stream);
    const bool oversize = whole.TakeOversizeDroppedBytes() > 0;

    KissStreamSplitter splitter;
    QList<QByteArray> frames;
    for (qsizetype at = 0; at < stream.size(); at += step) {
        frames.append(splitter.Feed(QByteArrayView(stream).sliced(at).first(
            std::min(step, stream.size() - at))));
        if (splitter.UnfinishedBytes() > kMaxUnfinishedKissFrame) {
            fuzz::Fail("the unfinished frame outgrew its limit");
        }
    }
    for (const QByteArray& frame : frames) {
        if (frame.isEmpty() || frame.contains(kFend)) {
            fuzz::Fail("a frame is empty or holds a FEND");
        }
    }
    if (!oversize && splitter.TakeOversizeDroppedBytes() == 0 && frames != expected) {
        fuzz::Fail("the reads' sizes changed the frames");
    }
    if (splitter.Reset() < 0 || splitter.UnfinishedBytes() != 0) {
        fuzz::Fail("Reset left an unfinished frame");
    }
    return 0;
}
