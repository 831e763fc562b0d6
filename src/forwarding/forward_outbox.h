#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include "forwarding/sids_request.h"

namespace orventa {

// The durable outbox of frames to forward, and the memory of every frame
// ever forwarded or rejected, in one append-only journal file. Each line is
// one event, ending in "*" and the CRC-32 of the text before it:
//
//   Q <key> <timestamp> <HEX>*<crc>   a frame was queued
//   D <key>*<crc>                     the frame of that key was delivered
//   R <key> <reason>*<crc>            ... was rejected (the reason may be left out)
//
// key: ForwardKey of the frame, 32 lower-case hex digits; timestamp and
// reason: percent-encoded UTF-8 (":" and some punctuation left as they are,
// never a blank or a line end); HEX: the frame's bytes in upper-case hex;
// crc: 8 upper-case hex digits, the CRC-32 of zlib and Ethernet. A line that
// is cut short (power loss) or damaged is skipped when the journal is read;
// the others survive. A frame is queued once: a frame already pending,
// delivered or rejected is not queued again, in this run or any later one.
//
// One process at a time may use a journal.
class ForwardOutbox {
  public:
    explicit ForwardOutbox(QString path);

    // Reads the journal; a missing one is created empty, and its folder
    // with it. Returns an empty text, or why the journal could not be read
    // or created (then nothing can be queued). A cut last line is cut off
    // the file, so that the next line written starts a line of its own.
    // When the journal holds lines that no longer count (frames that left
    // the outbox, duplicates, damaged lines) it is rewritten whole and
    // atomically: the pending frames in order, then the keys of the
    // delivered and the rejected ones. A rewrite that fails leaves the
    // journal as it was and is no reason to fail: Error() then says why.
    QString Open();

    // Queues the frames not yet known (neither pending, delivered nor
    // rejected, nor earlier in the list), in order, with one write and one
    // fdatasync for the whole batch. Returns how many were new, or -1 with
    // Error() set when the journal could not be written (nothing is queued
    // then, and the journal ends with its last whole line as before).
    int Enqueue(const QList<ForwardFrame>& frames);

    // The pending frames, oldest first.
    const QList<ForwardFrame>& Pending() const { return pending_; }

    // The pending frame of that key (usually the head of Pending()) left
    // the outbox: delivered (2xx), or rejected with a reason. Each appends
    // one journal line and fdatasyncs; false with Error() set on a failed
    // write, or when no pending frame has the key. The frame then stays
    // pending, so it is sent again rather than lost.
    bool MarkDelivered(const QByteArray& key);
    bool MarkRejected(const QByteArray& key, const QString& reason);

    // Frames delivered or rejected ever, as the journal remembers them.
    qint64 DeliveredCount() const { return delivered_.size(); }
    qint64 RejectedCount() const { return rejected_.size(); }

    // Why the last operation failed; empty after one that succeeded.
    QString Error() const { return error_; }
    QString Path() const { return path_; }

  private:
    // Applies one journal line; false when it is damaged.
    bool Replay(QByteArrayView line);
    bool Leave(const QByteArray& key, const QByteArray& line, QSet<QByteArray>& into);
    bool Known(const QByteArray& key) const;
    // Empty text, or why the lines could not be appended.
    QString Append(const QByteArray& lines);
    QString Compact();

    QString path_;
    bool open_ = false;
    QList<ForwardFrame> pending_;
    QList<QByteArray> pendingKeys_;  // the keys of pending_, in the same order
    QSet<QByteArray> pendingSet_;
    QSet<QByteArray> delivered_;
    QSet<QByteArray> rejected_;
    QString error_;
};

}  // namespace orventa
