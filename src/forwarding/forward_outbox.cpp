/*
 * Keeps, for each destination, an ordered queue of frames still to be sent, rebuilt from the lines
 * of a journal. An operation that changes the outbox takes the journal's lock, reads the new lines
 * with ReadLocked(), changes memory through Apply() and appends its own lines with WriteLocked().
 * Lines that could not be written wait in unwritten_, already in effect in memory, and go out
 * ahead of the next ones. The queues, pendingAnywhere_ and the delivered and rejected counts are
 * derived from entries_, and Apply() keeps them in step.
 */
#include "forward_outbox.h"

#include <QSet>
#include <algorithm>
#include <utility>

namespace orventa {

namespace {

qsizetype LineCount(const QByteArray& lines) {
    return lines.count('\n');
}

}  // namespace

ForwardOutbox::ForwardOutbox(QString path, QStringList destinations)
    : journal_(std::move(path)), destinations_(std::move(destinations)) {
    Reset();
}

// Leaves unwritten_ alone: ReadLocked() applies those lines again after a restart of the journal.
void ForwardOutbox::Reset() {
    // The configured destinations come first, so an index below destinations_.size() means the
    // same in names_, destinations_ and queues_.
    names_ = destinations_;
    entries_.clear();
    queues_ = QList<std::map<qint64, QByteArray>>(destinations_.size());
    pendingAnywhere_.clear();
    delivered_ = QList<qint64>(destinations_.size(), 0);
    rejected_ = QList<qint64>(destinations_.size(), 0);
    nextSeq_ = 0;
    journalLines_ = 0;
}

// A name that is not configured gets an index past the configured ones. It has no queue, but its
// notes are kept and Compact() can write them back under that name.
int ForwardOutbox::NameIndex(const QString& destination) {
    qsizetype index = names_.indexOf(destination);
    if (index < 0) {
        index = names_.size();
        names_.append(destination);
    }
    return static_cast<int>(index);
}

// A note for the destination itself wins over one for every destination (-1), wherever they stand
// in the list. With a delivered note for -1 and a put-back note for 0, destination 0 is pending
// and destination 1 delivered.
const ForwardOutbox::Note* ForwardOutbox::NoteOf(const Entry& entry, int destination) const {
    const Note* every = nullptr;
    for (const Note& note : entry.notes) {
        if (note.destination == destination) {
            return &note;
        }
        if (note.destination < 0) {
            every = &note;
        }
    }
    return every;
}

ForwardOutbox::Fate ForwardOutbox::FateOf(const Entry& entry, int destination) const {
    const Note* note = NoteOf(entry, destination);
    return note != nullptr ? note->fate : Fate::Pending;
}

// Takes each destination's state before and after the event and moves counts and queues by the
// difference. Lines may come in either order: a fate read before its queued line waits in an entry
// with seq below 0, and once the frame arrives it joins only the queues that are still pending.
void ForwardOutbox::Apply(const OutboxEvent& event) {
    Entry& entry = entries_[event.key];
    const int count = static_cast<int>(destinations_.size());
    QList<Fate> before(count);
    QList<bool> waited(count);
    for (int d = 0; d < count; ++d) {
        before[d] = FateOf(entry, d);
        waited[d] = entry.seq >= 0 && before[d] == Fate::Pending;
    }

    if (event.kind == OutboxEvent::Kind::Queued) {
        if (entry.seq >= 0) {
            return;  // queued before: the first line counts
        }
        entry.seq = nextSeq_++;
        entry.frame = event.frame;
    } else {
        const int destination = event.destination.isEmpty() ? -1 : NameIndex(event.destination);
        const Fate fate = event.kind == OutboxEvent::Kind::Delivered  ? Fate::Delivered
                          : event.kind == OutboxEvent::Kind::Rejected ? Fate::Rejected
                                                                      : Fate::Pending;
        if (destination < 0) {
            entry.notes.clear();  // an earlier version's line: for every destination
        } else {
            // At most one note per destination remains, so the latest line decides.
            entry.notes.removeIf([&](const Note& note) { return note.destination == destination; });
        }
        entry.notes.append(Note{destination, fate, event.reason});
    }

    int waiting = 0;
    for (int d = 0; d < count; ++d) {
        const Fate after = FateOf(entry, d);
        const bool waits = entry.seq >= 0 && after == Fate::Pending;
        // The difference of two truth values is -1, 0 or 1: putting back a rejected frame takes 1
        // from rejected_, and repeating a delivery changes nothing.
        delivered_[d] += (after == Fate::Delivered) - (before[d] == Fate::Delivered);
        rejected_[d] += (after == Fate::Rejected) - (before[d] == Fate::Rejected);
        if (waits && !waited[d]) {
            // The queue is ordered by seq, so a frame put back returns to its old place: seq 3
            // goes ahead of a waiting seq 7.
            queues_[d].emplace(entry.seq, event.key);
        } else if (!waits && waited[d]) {
            queues_[d].erase(entry.seq);
        }
        waiting += waits;
    }
    if (waiting > 0) {
        pendingAnywhere_.insert(event.key, waiting);
    } else {
        pendingAnywhere_.remove(event.key);
    }
}

// Takes only lines that end in a line feed, and counts damaged ones in journalLines_ as well,
// since they take up the file too.
int ForwardOutbox::ApplyLines(const QByteArray& lines, qint64& lastDamageSeq) {
    int damaged = 0;
    qsizetype at = 0;
    for (qsizetype end; (end = lines.indexOf('\n', at)) >= 0; at = end + 1) {
        ++journalLines_;
        const std::optional<OutboxEvent> event =
            ParseOutboxLine(QByteArrayView(lines).sliced(at, end + 1 - at));
        if (event) {
            Apply(*event);
        } else {
            ++damaged;
            // The number the next queued frame will get, so every frame queued before the damage
            // lies below it. After frames 0, 1 and 2 the mark is 3; damage further on moves it up.
            lastDamageSeq = nextSeq_;
        }
    }
    return damaged;
}

// The caller must hold the journal's lock. Returns the reason of a failed read, or an empty text.
// It may leave new lines in unwritten_, so callers follow a good read with WriteLocked(), even
// when they have nothing of their own to write.
QString ForwardOutbox::ReadLocked() {
    SharedJournal::NewLines got;
    if (QString reason = journal_.ReadNew(got); !reason.isEmpty()) {
        return reason;
    }
    if (got.restarted) {
        // The lines just read then rebuild the memory from nothing, with sequence numbers starting
        // at 0 again.
        Reset();
    }
    qint64 lastDamageSeq = -1;
    const int damaged = ApplyLines(got.lines, lastDamageSeq);
    if (got.restarted) {
        // What this program could not write yet still holds.
        for (const QByteArray& line : std::as_const(unwritten_)) {
            if (const std::optional<OutboxEvent> event = ParseOutboxLine(line)) {
                Apply(*event);
            }
        }
    }
    const QString path = journal_.Path();
    if (got.cutBytes > 0) {
        notes_ << QStringLiteral("%1 ended in an entry cut short (%2 bytes of a write that did "
                                 "not end), which was removed; %3")
                      .arg(path)
                      .arg(got.cutBytes)
                      .arg(got.cutCopy.isEmpty()
                               ? QStringLiteral("no copy of it could be kept")
                               : QStringLiteral("a copy is kept as ") + got.cutCopy);
    }
    if (damaged > 0) {
        QString copy;
        const QString copyProblem = journal_.KeepCopy(copy);
        // Each of them may have been the delivery of a frame queued before
        // it: those that look pending are set aside rather than sent twice.
        QList<std::pair<QByteArray, int>> uncertain;
        for (int d = 0; d < destinations_.size(); ++d) {
            for (const auto& [seq, key] : queues_[d]) {
                // The queue runs in seq order, so the first frame at or past the mark ends the
                // search.
                if (seq >= lastDamageSeq) {
                    break;
                }
                uncertain.append({key, d});
            }
        }
        QSet<QByteArray> frames;
        // The pairs were collected first because Apply() erases from the very queues that the
        // search walks through.
        for (const auto& [key, d] : uncertain) {
            OutboxEvent event{OutboxEvent::Kind::Rejected, key, destinations_[d], kDamagedReason, {}};
            Apply(event);
            unwritten_.append(OutboxLine(event));
            // A set, so a frame set aside for two destinations counts once in the note.
            frames.insert(key);
        }
        QString text = QStringLiteral("%1 holds %2 damaged entries, which are skipped; %3")
                           .arg(path)
                           .arg(damaged)
                           .arg(copy.isEmpty() ? QStringLiteral("no copy of it could be kept (") +
                                                     copyProblem + u')'
                                               : QStringLiteral("a copy is kept as ") + copy);
        if (!frames.isEmpty()) {
            text += QStringLiteral(". %1 frames queued before them may have been delivered and "
                                   "are set aside as rejected; orventa-decode --forward "
                                   "--retry-rejected sends them")
                        .arg(frames.size());
        }
        notes_ << text;
    }
    return {};
}

// Needs the lock. The waiting lines go ahead of the new ones, which keeps events in the order they
// took effect. On failure unwritten_ stays as it was and does not take in the new lines: keeping
// those is up to the caller.
bool ForwardOutbox::WriteLocked(const QByteArray& lines) {
    QByteArray all;
    for (const QByteArray& line : std::as_const(unwritten_)) {
        all += line;
    }
    all += lines;
    if (all.isEmpty()) {
        return true;
    }
    if (const QString reason = journal_.Append(all); !reason.isEmpty()) {
        error_ = reason;
        return false;
    }
    journalLines_ += LineCount(all);
    unwritten_.clear();
    unwrittenKeys_.clear();
    unwrittenFrames_ = 0;
    error_.clear();
    return true;
}

QString ForwardOutbox::Sync() {
    SharedJournal::Lock lock(journal_);
    if (!lock.Error().isEmpty()) {
        return error_ = lock.Error();
    }
    if (const QString reason = ReadLocked(); !reason.isEmpty()) {
        return error_ = reason;
    }
    // Writes what is waiting, including rejections ReadLocked() has just made. A failure here
    // shows only in error_; the return value speaks of the lock and the read.
    WriteLocked({});
    return {};
}

EnqueueCounts ForwardOutbox::Enqueue(const QList<ForwardFrame>& frames) {
    EnqueueCounts counts;
    SharedJournal::Lock lock(journal_);
    QString readProblem = lock.Error();
    if (readProblem.isEmpty()) {
        readProblem = ReadLocked();
    }
    QList<OutboxEvent> fresh;
    QSet<QByteArray> batch;
    QByteArray lines;
    for (const ForwardFrame& frame : frames) {
        QByteArray key = ForwardKey(frame);
        // A key known only from a fate line counts as known too, so a frame whose bytes Compact()
        // left out is not queued a second time.
        if (entries_.contains(key) || batch.contains(key)) {
            ++(unwrittenKeys_.contains(key) ? counts.inMemory : counts.known);
            continue;
        }
        batch.insert(key);
        fresh.append(OutboxEvent{OutboxEvent::Kind::Queued, std::move(key), {}, {}, frame});
        lines += OutboxLine(fresh.constLast());
    }
    // After a failed lock or read nothing is appended; the fresh frames take the way through
    // memory below.
    const bool written = readProblem.isEmpty() && WriteLocked(lines);
    if (!readProblem.isEmpty()) {
        error_ = readProblem;
    }
    // The events are applied only now because a frame dropped for the memory bound must leave no
    // entry: its key stays unknown and a later call can take it.
    if (written) {
        for (const OutboxEvent& event : std::as_const(fresh)) {
            Apply(event);
        }
        counts.added = static_cast<int>(fresh.size());
        return counts;
    }
    for (const OutboxEvent& event : std::as_const(fresh)) {
        // The frames already held stay and the newcomers are dropped. With two places left and
        // five fresh frames, inMemory grows by 2 and dropped by 3.
        if (unwrittenFrames_ >= kMemoryBound) {
            ++counts.dropped;
            ++dropped_;
            continue;
        }
        Apply(event);
        unwritten_.append(OutboxLine(event));
        unwrittenKeys_.insert(event.key);
        ++unwrittenFrames_;
        ++counts.inMemory;
    }
    return counts;
}

bool ForwardOutbox::Record(const QByteArray& key, int destination, Fate fate, const QString& reason) {
    SharedJournal::Lock lock(journal_);
    QString readProblem = lock.Error();
    if (readProblem.isEmpty()) {
        readProblem = ReadLocked();
    }
    const auto found = entries_.constFind(key);
    if (found == entries_.cend() || found->seq < 0 || destination < 0 ||
        destination >= destinations_.size()) {
        // Lines left by ReadLocked() still go out. This has to come before error_ is set, since a
        // successful write clears it.
        if (readProblem.isEmpty()) {
            WriteLocked({});
        }
        error_ = QStringLiteral("no frame has the key ") + QString::fromLatin1(key);
        return false;
    }
    const OutboxEvent event{fate == Fate::Delivered ? OutboxEvent::Kind::Delivered
                                                    : OutboxEvent::Kind::Rejected,
                            key, destinations_[destination], reason, {}};
    const QByteArray line = OutboxLine(event);
    // Applied before the write, so the fate holds even if the journal cannot be written; otherwise
    // the frame would stay at the head of its queue and be sent again. A false result for a known
    // frame therefore means "not yet in the journal", not "not recorded".
    Apply(event);
    if (readProblem.isEmpty() && WriteLocked(line)) {
        return true;
    }
    if (!readProblem.isEmpty()) {
        error_ = readProblem;
    }
    unwritten_.append(line);  // in effect already; written before the next line
    return false;
}

bool ForwardOutbox::MarkDelivered(const QByteArray& key, int destination) {
    return Record(key, destination, Fate::Delivered, {});
}

bool ForwardOutbox::MarkRejected(const QByteArray& key, int destination, const QString& reason) {
    return Record(key, destination, Fate::Rejected, reason);
}

// Returns the number of frame and destination pairs put back, so a frame rejected by two
// destinations counts twice. withoutBytes, which may be null, receives the number of frames that
// cannot be sent again.
int ForwardOutbox::PutBackRejected(int* withoutBytes) {
    SharedJournal::Lock lock(journal_);
    QString readProblem = lock.Error();
    if (readProblem.isEmpty()) {
        readProblem = ReadLocked();
    }
    QList<OutboxEvent> events;
    int lost = 0;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        for (int d = 0; d < destinations_.size(); ++d) {
            if (FateOf(*it, d) != Fate::Rejected) {
                continue;
            }
            if (it->seq < 0) {
                ++lost;
                // Leaves the destination loop so that such a frame is counted once, however many
                // destinations rejected it.
                break;
            }
            events.append(OutboxEvent{OutboxEvent::Kind::PutBack, it.key(), destinations_[d], {}, {}});
        }
    }
    QByteArray lines;
    for (const OutboxEvent& event : std::as_const(events)) {
        // Done after the walk over entries_, which Apply() changes. A put-back note for one
        // destination also overrides a rejection noted for every destination, because NoteOf()
        // prefers the exact one.
        Apply(event);
        lines += OutboxLine(event);
    }
    const bool written = readProblem.isEmpty() && WriteLocked(lines);
    if (!readProblem.isEmpty()) {
        error_ = readProblem;
    }
    if (!written) {
        // The frames are back in their queues already; only their lines wait for the next write.
        for (const OutboxEvent& event : std::as_const(events)) {
            unwritten_.append(OutboxLine(event));
        }
    }
    if (withoutBytes != nullptr) {
        *withoutBytes = lost;
    }
    return static_cast<int>(events.size());
}

// Copies the waiting frames, oldest first; an index outside the list gives an empty result.
QList<ForwardFrame> ForwardOutbox::Pending(int destination) const {
    QList<ForwardFrame> frames;
    for (const auto& [seq, key] : queues_.value(destination)) {
        frames.append(entries_.value(key).frame);
    }
    return frames;
}

int ForwardOutbox::PendingCount(int destination) const {
    return destination >= 0 && destination < queues_.size()
               ? static_cast<int>(queues_[destination].size())
               : 0;
}

// The oldest waiting frame, or null when there is none or the index is out of range. The pointer
// leads into entries_, so it must not be kept across a call that changes the outbox.
const ForwardFrame* ForwardOutbox::Head(int destination) const {
    if (destination < 0 || destination >= queues_.size() || queues_[destination].empty()) {
        return nullptr;
    }
    const auto found = entries_.constFind(queues_[destination].begin()->second);
    return found == entries_.cend() ? nullptr : &found->frame;
}

// Counts frames, not deliveries: one that waits for two destinations counts once.
int ForwardOutbox::PendingAnywhere() const {
    return static_cast<int>(pendingAnywhere_.size());
}

QList<Rejection> ForwardOutbox::Rejections() const {
    QList<std::pair<qint64, Rejection>> found;
    for (const Entry& entry : entries_) {
        if (entry.seq < 0) {
            continue;
        }
        for (int d = 0; d < destinations_.size(); ++d) {
            // Uses the note rather than FateOf() because the reason is needed too. A rejection
            // noted for every destination gives one item for each configured one.
            const Note* note = NoteOf(entry, d);
            if (note != nullptr && note->fate == Fate::Rejected) {
                found.append({entry.seq, Rejection{entry.frame, destinations_[d], note->reason}});
            }
        }
    }
    // Orders by time of queueing; the stable sort keeps the destinations of one frame in their
    // configured order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Rejection> rejections;
    for (auto& [seq, rejection] : found) {
        rejections.append(std::move(rejection));
    }
    return rejections;
}

QStringList ForwardOutbox::TakeNotes() {
    return std::exchange(notes_, {});
}

bool ForwardOutbox::WorthCompacting() const {
    // With 3000 entries, 500 of them waiting somewhere, the journal must hold more than 7000
    // lines; one of 4096 lines or fewer is left alone.
    return journalLines_ > 4096 && journalLines_ > 2 * (entries_.size() + pendingAnywhere_.size());
}

// Rewrites the journal with only the lines that still count. With two destinations, a frame
// delivered to one and rejected by the other keeps its queued line and two fate lines; delivered
// to both, it keeps the fate lines alone, which is enough for Enqueue() to know it.
QString ForwardOutbox::Compact() {
    SharedJournal::Lock lock(journal_);
    if (!lock.Error().isEmpty()) {
        return lock.Error();
    }
    // Reads first, or the rewrite would lose lines appended since the last read.
    if (const QString reason = ReadLocked(); !reason.isEmpty()) {
        return reason;
    }
    QList<std::pair<qint64, QByteArray>> kept;
    QList<QByteArray> keys;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        keys.append(it.key());
        if (it->seq < 0) {
            continue;
        }
        // Looks at all notes, so a rejection by a destination that is not configured now also
        // keeps the bytes.
        bool keep = std::any_of(it->notes.begin(), it->notes.end(),
                                [](const Note& note) { return note.fate == Fate::Rejected; });
        for (int d = 0; d < destinations_.size() && !keep; ++d) {
            keep = FateOf(*it, d) != Fate::Delivered;
        }
        if (keep) {
            kept.append({it->seq, it.key()});
        }
    }
    // By sequence number, so that reading the new file queues the frames in the same order.
    std::sort(kept.begin(), kept.end());
    std::sort(keys.begin(), keys.end());  // the same memory always gives the same file
    QByteArray journal;
    QSet<QByteArray> withBytes;
    for (const auto& [seq, key] : kept) {
        journal += OutboxLine(OutboxEvent{OutboxEvent::Kind::Queued, key, {}, {}, entries_[key].frame});
        withBytes.insert(key);
    }
    for (const QByteArray& key : std::as_const(keys)) {
        // In stored order: a note for every destination cleared those before it, so it stands
        // first, and the more exact ones after it survive the next reading.
        for (const Note& note : entries_[key].notes) {
            if (note.fate == Fate::Pending && !withBytes.contains(key)) {
                continue;  // a frame to send again whose bytes no longer count
            }
            const OutboxEvent::Kind kind = note.fate == Fate::Delivered ? OutboxEvent::Kind::Delivered
                                           : note.fate == Fate::Rejected
                                               ? OutboxEvent::Kind::Rejected
                                               : OutboxEvent::Kind::PutBack;
            journal += OutboxLine(OutboxEvent{
                kind, key, note.destination < 0 ? QString() : names_[note.destination],
                note.reason, {}});
        }
    }
    const qsizetype lines = LineCount(journal);
    if (lines == journalLines_ && unwritten_.isEmpty()) {
        return {};  // nothing that no longer counts
    }
    // A failed rewrite leaves unwritten_ and the line count as they were, so the waiting lines are
    // not lost.
    if (const QString reason = journal_.Rewrite(journal); !reason.isEmpty()) {
        return reason;
    }
    journalLines_ = lines;
    unwritten_.clear();  // the rewrite holds them
    unwrittenKeys_.clear();
    unwrittenFrames_ = 0;
    error_.clear();
    return {};
}

}  // namespace orventa
