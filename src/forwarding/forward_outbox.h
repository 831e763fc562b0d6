#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>

#include "forwarding/outbox_line.h"
#include "forwarding/sids_request.h"
#include "journal/shared_journal.h"

namespace orventa {

// A frame one destination rejected, as the outbox keeps it.
struct Rejection {
    ForwardFrame frame;
    QString destination;
    QString reason;
};

// What became of the frames given to ForwardOutbox::Enqueue.
struct EnqueueCounts {
    int added = 0;     // new, and safe in the journal
    int known = 0;     // queued, delivered or rejected before
    int inMemory = 0;  // new (or known only to memory), but the journal could
                       // not take them: kept here and written when it can
    int dropped = 0;   // new, but past the bound of frames kept in memory
};

// The durable outbox of frames to forward to one or more destinations (SiDS
// servers), and the memory of every frame forwarded or rejected, in one
// journal file (see outbox_line.h) that the programs of one user share:
// each reads what the others appended before it writes (SharedJournal).
//
// A frame is queued once, whatever program queues it. Each destination has
// its own queue of the frames it has yet to get, oldest first, and its own
// memory of what it got or rejected; the frame's bytes stay in the journal
// until every destination has delivered or rejected it (rejected frames keep
// them, so that they can be sent again).
//
// A line the journal cannot take (a full disk) is kept in memory, in effect
// at once, and written before the next line, or by the next Sync: a frame
// the server took is never posted again in this run. Frames kept so are
// bounded by kMemoryBound; past it they are dropped and counted.
//
// Damaged lines in the journal are skipped and said once (Notes), with a
// copy of the journal kept. A damaged line may have been the delivery of a
// frame queued before it, so such frames that look pending are set aside as
// rejected ("delivery unknown"); a cut last line (a write in progress when
// the program ended) sets nothing aside.
class ForwardOutbox {
  public:
    static constexpr int kMemoryBound = 10000;
    static inline const QString kDamagedReason =
        QStringLiteral("delivery unknown: the outbox was damaged");

    ForwardOutbox(QString path, QStringList destinations);

    // Reads the lines other programs appended since the last call (all of
    // them at the first), then writes the lines kept in memory. Empty, or why
    // the journal could not be read; a failed write sets Error().
    QString Sync();

    // Queues the frames not yet known, in order, with one write and one
    // fdatasync (after Sync's reading under the same lock).
    EnqueueCounts Enqueue(const QList<ForwardFrame>& frames);

    const QStringList& Destinations() const { return destinations_; }
    // The frames the destination (an index into Destinations()) has yet to
    // get, oldest first.
    QList<ForwardFrame> Pending(int destination) const;
    int PendingCount(int destination) const;
    // The oldest of them; nullptr when none waits.
    const ForwardFrame* Head(int destination) const;
    // Frames some destination has yet to get.
    int PendingAnywhere() const;

    // The destination took the frame of that key, or rejected it. Takes
    // effect at once; false with Error() set when the line could not be
    // written now (it is kept and written later), or when no frame has the
    // key (nothing happens then).
    bool MarkDelivered(const QByteArray& key, int destination);
    bool MarkRejected(const QByteArray& key, int destination, const QString& reason);

    // Puts every rejected frame back into the queues of the destinations
    // that rejected it; how many. withoutBytes: rejected frames whose bytes
    // an earlier version did not keep, which cannot be sent again.
    int PutBackRejected(int* withoutBytes = nullptr);
    // The rejected frames whose bytes are kept, by destination, oldest first.
    QList<Rejection> Rejections() const;

    qint64 DeliveredCount(int destination) const { return delivered_.value(destination); }
    qint64 RejectedCount(int destination) const { return rejected_.value(destination); }

    // Lines in memory that the journal has not taken yet, of them frames;
    // frames dropped past the bound, in this run.
    int UnwrittenLines() const { return static_cast<int>(unwritten_.size()); }
    int UnwrittenFrames() const { return unwrittenFrames_; }
    qint64 Dropped() const { return dropped_; }

    // Texts about damage found by the readings since the last call, each
    // said once.
    QStringList TakeNotes();

    // Whether the journal holds many lines that no longer count.
    bool WorthCompacting() const;
    // Rewrites the journal whole and atomically with what still counts: the
    // frames some destination has yet to get or rejected, in order, then
    // what each destination got or rejected. Empty, or why (the journal is
    // left as it was then).
    QString Compact();

    // Why the last write failed; empty after one that succeeded.
    QString Error() const { return error_; }
    QString Path() const { return journal_.Path(); }
    SharedJournal& Journal() { return journal_; }

  private:
    enum class Fate : quint8 { Pending, Delivered, Rejected };
    struct Note {
        int destination;  // into names_; -1: every destination
        Fate fate;
        QString reason;
    };
    struct Entry {
        qint64 seq = -1;  // order of its Q line; -1 while no line gives its bytes
        ForwardFrame frame;
        QList<Note> notes;  // the last one of a destination counts
    };

    Fate FateOf(const Entry& entry, int destination) const;
    const Note* NoteOf(const Entry& entry, int destination) const;
    // Applies one event to memory, keeping queues and counts right.
    void Apply(const OutboxEvent& event);
    // Applies the lines read; returns the damaged ones and the seq before
    // the last of them.
    int ApplyLines(const QByteArray& lines, qint64& lastDamageSeq);
    void Reset();
    int NameIndex(const QString& destination);
    // Under a lock held: the new lines of the journal into memory, damage
    // handled. Empty or why.
    QString ReadLocked();
    // Under a lock held after ReadLocked: the unwritten lines and these.
    bool WriteLocked(const QByteArray& lines);
    bool Record(const QByteArray& key, int destination, Fate fate, const QString& reason);

    SharedJournal journal_;
    QStringList destinations_;
    QStringList names_;  // every destination seen; the configured ones first
    QHash<QByteArray, Entry> entries_;
    QList<std::map<qint64, QByteArray>> queues_;  // by configured destination
    QHash<QByteArray, int> pendingAnywhere_;      // key -> destinations that wait for it
    QList<qint64> delivered_;
    QList<qint64> rejected_;
    qint64 nextSeq_ = 0;
    qint64 journalLines_ = 0;  // lines in the journal as read and written
    QList<QByteArray> unwritten_;
    QSet<QByteArray> unwrittenKeys_;  // of the frames among them
    int unwrittenFrames_ = 0;
    qint64 dropped_ = 0;
    QStringList notes_;
    QString error_;
};

}  // namespace orventa
