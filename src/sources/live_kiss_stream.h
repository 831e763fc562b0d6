#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace orventa {

// Longest unfinished frame kept between reads. A KISS frame of the radio is
// a few hundred bytes; a peer that never sends FEND would otherwise make the
// buffer grow without end.
inline constexpr qsizetype kMaxUnfinishedKissFrame = 64 * 1024;

// Cuts a KISS byte stream, as it arrives over TCP in reads of any size, into
// frames. A read can hold several frames, part of one, or the end of one and
// the start of the next: the bytes after the last FEND are kept until the
// FEND that ends them arrives.
class KissStreamSplitter {
  public:
    // The frames completed by these bytes: the raw (still escaped) bytes
    // between two FENDs, without the FENDs. Bytes before the first FEND of the
    // stream are not part of a frame and are dropped; FEND FEND gives no frame.
    QList<QByteArray> Feed(QByteArrayView bytes);

    // Bytes received after the last FEND: the unfinished frame.
    qsizetype UnfinishedBytes() const { return unfinished_.size(); }

    // Bytes of frames that grew beyond kMaxUnfinishedKissFrame and were
    // dropped, each counted whole once its FEND has come, since the previous
    // call; the count starts again at 0.
    qsizetype TakeOversizeDroppedBytes();

    // A new stream (a new connection): nothing seen yet. Returns the bytes of
    // the unfinished frame that are dropped, a too long one included.
    qsizetype Reset();

  private:
    bool inFrame_ = false;  // a FEND has been seen
    QByteArray unfinished_;
    qsizetype oversizeDropped_ = 0;
    bool dropping_ = false;      // within a frame that grew too long
    qsizetype droppingRun_ = 0;  // its bytes so far
};

}  // namespace orventa
