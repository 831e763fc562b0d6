#include "live_kiss_stream.h"

#include <utility>

#include "kiss_framing.h"

namespace orventa {

QList<QByteArray> KissStreamSplitter::Feed(QByteArrayView bytes) {
    QList<QByteArray> frames;
    qsizetype pos = 0;
    if (!inFrame_) {
        const qsizetype first = bytes.indexOf(kFend);
        if (first < 0) {
            return frames;
        }
        inFrame_ = true;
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
    if (unfinished_.size() > kMaxUnfinishedKissFrame) {
        oversizeDropped_ += unfinished_.size();
        unfinished_.clear();
        inFrame_ = false;
    }
    return frames;
}

qsizetype KissStreamSplitter::TakeOversizeDroppedBytes() {
    return std::exchange(oversizeDropped_, 0);
}

qsizetype KissStreamSplitter::Reset() {
    const qsizetype dropped = unfinished_.size();
    unfinished_.clear();
    inFrame_ = false;
    oversizeDropped_ = 0;
    return dropped;
}

}  // namespace orventa
