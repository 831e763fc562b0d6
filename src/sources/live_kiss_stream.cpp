/*
 * Cuts an incoming byte stream at its FEND bytes and carries the tail from one Feed() to the next
 * in unfinished_. A tail that grows too long is thrown away and only counted until its FEND comes;
 * the count then waits for TakeOversizeDroppedBytes(), and Reset() clears it all between streams.
 */
#include "live_kiss_stream.h"

#include <utility>

#include "kiss_framing.h"

namespace orventa {

QList<QByteArray> KissStreamSplitter::Feed(QByteArrayView bytes) {
    QList<QByteArray> frames;
    qsizetype pos = 0;
    if (!inFrame_) {
        const qsizetype first = bytes.indexOf(kFend);
        if (dropping_) {
            // The rest of a frame that grew too long counts to its end.
            droppingRun_ += first < 0 ? bytes.size() : first;
            if (first >= 0) {
                oversizeDropped_ += std::exchange(droppingRun_, 0);
                dropping_ = false;
            }
        }
        if (first < 0) {
            return frames;
        }
        inFrame_ = true;
        // The FEND that ends an overlong frame also opens the next one.
        pos = first + 1;
    }
    for (qsizetype end = bytes.indexOf(kFend, pos); end >= 0; end = bytes.indexOf(kFend, pos)) {
        unfinished_.append(bytes.sliced(pos, end - pos));
        if (!unfinished_.isEmpty()) {
            frames.append(std::exchange(unfinished_, QByteArray()));
        }
        pos = end + 1;
    }
    unfinished_.append(bytes.sliced(pos));
    // Only the tail is measured: 65,536 bytes are kept, 65,537 start the dropping.
    if (unfinished_.size() > kMaxUnfinishedKissFrame) {
        dropping_ = true;
        droppingRun_ = unfinished_.size();
        unfinished_.clear();
        inFrame_ = false;
    }
    return frames;
}

qsizetype KissStreamSplitter::TakeOversizeDroppedBytes() {
    return std::exchange(oversizeDropped_, 0);
}

qsizetype KissStreamSplitter::Reset() {
    // At least one of the two is 0, since dropping starts by emptying unfinished_.
    const qsizetype dropped = unfinished_.size() + droppingRun_;
    unfinished_.clear();
    inFrame_ = false;
    dropping_ = false;
    droppingRun_ = 0;
    oversizeDropped_ = 0;
    return dropped;
}

}  // namespace orventa
