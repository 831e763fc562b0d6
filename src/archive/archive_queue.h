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
//   F <rx_time> <0|1> <source> @<station> <HEX>*<crc>   a frame waits
//   W <count>*<crc>                    the oldest count frames were archived
//
// rx_time and station are percent-encoded (an empty station is a lone "@");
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
};

}  // namespace orventa
