#pragma once

#include <QList>
#include <QString>

#include "archive_frame.h"

namespace orventa {

// The frames that wait for the archive while its database cannot take them
// (a server that is down, a full or read-only file system), kept in a
// journal file of checked lines (see journal_file.h) so that they outlive
// the program:
//
//   F <n> <rx_time> <0|1> <source> @<station> <HEX>*<crc>   a frame waits
//   W <n>*<crc>                  the frames up to number n were archived
//
// n numbers the frames of a journal from 1 on, rising from line to line, so
// that a damaged line never takes another frame's place. rx_time and station are percent-encoded (an empty station is a lone "@");
// 0|1 says whether the time is known only to the second; HEX is the frame in
// upper-case hex. A damaged or cut line is skipped. One program at a time
// may use a queue.
class ArchiveQueue {
  public:
    explicit ArchiveQueue(QString path);

    // Reads the journal (a missing one is created, with its folder). Returns
    // an empty text, or why it cannot be used. A journal of frames that have
    // all been archived is emptied.
    QString Open();

    // Keeps frames, in order, with one write and one fdatasync. Empty, or
    // why they could not be kept (then the journal is as it was).
    QString Append(const QList<ArchiveFrame>& frames);

    // The oldest count pending frames are in the archive now. Empty, or why
    // that could not be noted (they are then archived again next time,
    // which adds nothing).
    QString Archived(qsizetype count);

    const QList<ArchiveFrame>& Pending() const { return pending_; }
    const QString& Path() const { return path_; }

  private:
    bool Replay(QByteArrayView line);

    QString path_;
    bool open_ = false;
    QList<ArchiveFrame> pending_;
    QList<qint64> numbers_;  // of the pending frames
    qint64 next_ = 1;        // the number of the next frame appended
    qint64 archivedUpTo_ = 0;
};

}  // namespace orventa
