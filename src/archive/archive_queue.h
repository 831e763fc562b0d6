#pragma once

#include <QList>
#include <QString>

#include "archive_frame.h"
#include "journal/shared_journal.h"

namespace orventa {

// The frames on their way into the archive, kept in a journal file of
// checked lines (see journal_file.h) so that they outlive the program: the
// live frames from the moment they are received, and any frame the database
// cannot take now (a server that is down, a full or read-only file system).
//
//   F <n> <rx_time> <0|1> <source> @<station> <HEX>*<crc>   a frame waits
//   W <n>*<crc>                  the frames up to number n were archived
//
// n numbers the frames of a journal from 1 on, rising from line to line, so
// that a damaged line never takes another frame's place; a number above
// kLargestNumber is damage. rx_time and station are percent-encoded (an
// empty station is a lone "@"); 0|1 says whether the time is known only to
// the second; HEX is the frame in upper-case hex. A damaged or cut line is
// skipped, and said (DamageReport).
//
// Several programs of one user share the queue (see SharedJournal): each
// appends its frames, and the one that holds the journal's role writes them
// into the archive.
class ArchiveQueue {
  public:
    static constexpr qint64 kLargestNumber = 1'000'000'000'000'000;

    explicit ArchiveQueue(QString path);

    // Reads the journal (a missing one is created, with its folder). Returns
    // an empty text, or why it cannot be used. A journal of frames that have
    // all been archived is emptied.
    QString Open();

    // Keeps frames, in order, with one write and one fdatasync, behind what
    // other programs appended. Empty, or why they could not be kept (then
    // the journal is as it was).
    QString Append(const QList<ArchiveFrame>& frames);

    // Reads what other programs appended since. Empty, or why not.
    QString Refresh();

    // The oldest count frames of Pending() are in the archive now. Empty, or
    // why that could not be noted (they are then archived again next time,
    // which adds nothing).
    QString Archived(qsizetype count);

    const QList<ArchiveFrame>& Pending() const { return pending_; }
    const QString& Path() const { return journal_.Path(); }
    SharedJournal& Journal() { return journal_; }

    // What the readings so far found damaged or cut, in a sentence for the
    // user, each time once: empty when nothing was.
    QString TakeDamageReport();

  private:
    // Lines read under the journal's lock: applied, damage counted.
    QString CatchUp();
    bool Replay(QByteArrayView line);
    void Forget();

    SharedJournal journal_;
    bool open_ = false;
    QList<ArchiveFrame> pending_;
    QList<qint64> numbers_;  // of the pending frames
    qint64 next_ = 1;        // the number of the next frame appended
    qint64 archivedUpTo_ = 0;
    qint64 generation_ = 0;  // counts the readings from the start
    // Not said yet.
    qsizetype damaged_ = 0;
    qsizetype cutBytes_ = 0;
    QString copy_;
};

}  // namespace orventa
