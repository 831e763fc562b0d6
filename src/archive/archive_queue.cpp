/*
 * Keeps the list of waiting frames in step with a journal that several programs append to. Append
 * and Archived take the lock, replay what others wrote, and only then write themselves, so that
 * numbering continues from the file's latest state; they change the lists for their own write only
 * once it has succeeded. pending_ and numbers_ run in parallel, entry by entry, and numbers_
 * rises, which the binary searches rely on.
 */
#include "archive_queue.h"

#include <algorithm>
#include <utility>

#include "journal/journal_file.h"

namespace orventa {

namespace {

bool IsSource(QByteArrayView text) {
    return text == "live" || text == "kiss" || text == "satnogs";
}

// Writes the six fields after the F that Replay counts. They are separated by single blanks, which
// is why the free texts go through JournalField. Bytes 0x0A 0xFF as live frame 7 without a station
// give "F 7 <time> 0 live @ 0AFF" before JournalLine completes the line.
QByteArray FrameLine(qint64 number, const ArchiveFrame& frame) {
    return JournalLine("F " + QByteArray::number(number) + ' ' + JournalField(frame.rxTime) + ' ' +
                       (frame.wholeSecond ? '1' : '0') + ' ' + frame.source.toLatin1() + " @" +
                       JournalField(frame.station) + ' ' + frame.bytes.toHex().toUpper());
}

// A frame's number, or -1 when the field is none: digits only, from 1 to
// the largest number a queue uses, so that no arithmetic on it overflows.
qint64 Number(QByteArrayView field, qint64 smallest) {
    // Sixteen digits are enough for kLargestNumber and always fit a qint64, so the conversion
    // cannot overflow; 9999999999999999 converts and is then refused by the range test.
    if (field.isEmpty() || field.size() > 16 ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    const qint64 number = field.toLongLong();
    return number >= smallest && number <= ArchiveQueue::kLargestNumber ? number : -1;
}

}  // namespace

ArchiveQueue::ArchiveQueue(QString path) : journal_(std::move(path)) {}

// Returns to the state of an empty journal. The damage counts stay, as they may not have been
// reported yet, and so does generation_, which has to keep telling one journal content from the
// next.
void ArchiveQueue::Forget() {
    pending_.clear();
    numbers_.clear();
    next_ = 1;
    archivedUpTo_ = 0;
}

QString ArchiveQueue::CatchUp() {
    SharedJournal::NewLines read;
    if (QString reason = journal_.ReadNew(read); !reason.isEmpty()) {
        return reason;
    }
    // The lists belong to the former content and must go before the new lines are replayed: with
    // next_ still at 8, a new frame 1 would be refused as out of order. The raised generation_
    // tells Archived that its numbers are stale.
    if (read.restarted) {
        Forget();
        ++generation_;
    }
    qsizetype damaged = 0;
    const QByteArray& lines = read.lines;
    // Each line is judged alone, so a damaged one costs only itself and the lines behind it are
    // still applied.
    for (qsizetype at = 0, end; (end = lines.indexOf('\n', at)) >= 0; at = end + 1) {
        if (!Replay(QByteArrayView(lines).sliced(at, end - at))) {
            ++damaged;
        }
    }
    if (read.cutBytes > 0) {
        cutBytes_ += read.cutBytes;
        if (!read.cutCopy.isEmpty()) {
            copy_ = read.cutCopy;
        }
    }
    if (damaged > 0) {
        damaged_ += damaged;
        QString copy;
        // An empty answer means success here; after a failure the name of an earlier copy remains.
        if (journal_.KeepCopy(copy).isEmpty()) {
            copy_ = copy;
        }
    }
    return {};
}

QString ArchiveQueue::TakeDamageReport() {
    if (damaged_ == 0 && cutBytes_ == 0) {
        return {};
    }
    QStringList parts;
    if (damaged_ > 0) {
        parts << QStringLiteral("%1 damaged entries were skipped").arg(damaged_);
    }
    if (cutBytes_ > 0) {
        parts << QStringLiteral("a last entry cut short (%1 bytes) was removed").arg(cutBytes_);
    }
    QString text = QStringLiteral("The archive's queue %1: %2")
                       .arg(journal_.Path(), parts.join(QStringLiteral(", and ")));
    text += copy_.isEmpty() ? QStringLiteral("; no copy of it could be kept")
                            : QStringLiteral("; a copy is kept in ") + copy_;
    damaged_ = 0;
    cutBytes_ = 0;
    copy_.clear();
    return text;
}

QString ArchiveQueue::Open() {
    // Stays false on each early return below, so that after a failed Open the other operations
    // refuse to work.
    open_ = false;
    Forget();
    const SharedJournal::Lock lock(journal_);
    if (!lock.Error().isEmpty()) {
        return lock.Error();
    }
    if (QString reason = CatchUp(); !reason.isEmpty()) {
        return reason;
    }
    open_ = true;
    // Should the rewrite fail, the numbers go on, and the next start tries
    // again. No other program's frame can be lost by it: they append only
    // under the same lock, after reading what is there.
    if (pending_.isEmpty() && next_ > 1 && journal_.Rewrite({}).isEmpty()) {
        Forget();
    }
    return {};
}

QString ArchiveQueue::Refresh() {
    if (!open_) {
        return Path() + QStringLiteral(" is not open");
    }
    const SharedJournal::Lock lock(journal_);
    if (!lock.Error().isEmpty()) {
        return lock.Error();
    }
    return CatchUp();
}

// Applies one line to the lists, or returns false and leaves them untouched, so the caller can
// count the damage and go on.
bool ArchiveQueue::Replay(QByteArrayView line) {
    const std::optional<QByteArrayView> content = JournalLineContent(line);
    // Letter, blank and at least one more character: this guards the index here and the slice
    // below.
    if (!content || content->size() < 3 || (*content)[1] != ' ') {
        return false;
    }
    // Cuts at every single blank. Two in a row yield an empty field, which shifts the rest and
    // fails the checks below.
    const QList<QByteArrayView> fields = [&] {
        QList<QByteArrayView> parts;
        QByteArrayView rest = content->sliced(2);
        for (qsizetype blank; (blank = rest.indexOf(' ')) >= 0; rest = rest.sliced(blank + 1)) {
            parts.append(rest.first(blank));
        }
        parts.append(rest);
        return parts;
    }();
    switch ((*content)[0]) {
        case 'F': {
            const qint64 number = Number(fields.value(0), 1);
            // The field count is tested before any field is indexed, so a short line is refused
            // without reaching past the list.
            if (number < 0 || fields.size() != 6 || (fields[2] != "0" && fields[2] != "1") ||
                !IsSource(fields[3]) || !fields[4].startsWith('@') || !IsUpperHex(fields[5]) ||
                fields[5].isEmpty()) {
                return false;
            }
            // The numbers rise from line to line; a line that breaks the
            // order is no line this queue wrote.
            if (number < next_) {
                return false;
            }
            next_ = number + 1;
            if (number <= archivedUpTo_) {
                return true;
            }
            pending_.append(ArchiveFrame{QByteArray::fromHex(fields[5].toByteArray()),
                                         JournalFieldText(fields[1]), fields[2] == "1",
                                         QString::fromLatin1(fields[3]),
                                         JournalFieldText(fields[4].sliced(1))});
            numbers_.append(number);
            return true;
        }
        case 'W': {
            const qint64 upTo = fields.size() == 1 ? Number(fields[0], 0) : -1;
            if (upTo < 0) {
                return false;
            }
            archivedUpTo_ = std::max(archivedUpTo_, upTo);
            // Moves past upTo even when the frame lines themselves were damaged: if F 9 was
            // unreadable and W 9 follows, the next frame is 10 and 9 is not used twice.
            next_ = std::max(next_, upTo + 1);
            // Finds the first number above upTo. With 3, 5 and 6 waiting, W 5 removes two frames;
            // gaps in the numbers do no harm.
            const auto archived = std::upper_bound(numbers_.cbegin(), numbers_.cend(), upTo);
            const qsizetype count = archived - numbers_.cbegin();
            pending_.remove(0, count);
            numbers_.remove(0, count);
            return true;
        }
        default:
            return false;
    }
}

QString ArchiveQueue::Append(const QList<ArchiveFrame>& frames) {
    if (!open_) {
        return Path() + QStringLiteral(" is not open");
    }
    if (frames.isEmpty()) {
        return {};
    }
    const SharedJournal::Lock lock(journal_);
    if (!lock.Error().isEmpty()) {
        return lock.Error();
    }
    // Behind whatever other programs appended meanwhile, numbered on.
    if (QString reason = CatchUp(); !reason.isEmpty()) {
        return reason;
    }
    // Tested before anything is written, because a number above the limit would be taken for
    // damage when read back.
    if (next_ + frames.size() > kLargestNumber) {
        return Path() + QStringLiteral(" has numbered all the frames it can; it starts again "
                                       "once they are archived");
    }
    QByteArray lines;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        lines += FrameLine(next_ + i, frames[i]);
    }
    // All lines go in one call, and the lists follow only on success, so memory never holds a
    // frame the journal refused.
    if (QString reason = journal_.Append(lines); !reason.isEmpty()) {
        return reason;
    }
    pending_ += frames;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        numbers_.append(next_++);
    }
    return {};
}

QString ArchiveQueue::Archived(qsizetype count) {
    if (!open_) {
        return Path() + QStringLiteral(" is not open");
    }
    count = std::min(count, pending_.size());
    if (count == 0) {
        return {};
    }
    // The count is turned into a frame number before CatchUp, which may remove frames from the
    // front of the lists: positions shift then, while the number still names the same frame.
    const qint64 upTo = numbers_[count - 1];
    const qint64 generation = generation_;
    const SharedJournal::Lock lock(journal_);
    if (!lock.Error().isEmpty()) {
        return lock.Error();
    }
    if (QString reason = CatchUp(); !reason.isEmpty()) {
        return reason;
    }
    if (generation != generation_) {
        // Replaced meanwhile: the numbers no longer name the same frames.
        return Path() + QStringLiteral(" was replaced while its frames were written");
    }
    // Searched anew because the lists may have changed. With 3, 4 and 5 waiting and a count of 2,
    // upTo is 4; if another program has noted 3 meanwhile, only one frame is left to remove.
    const auto archived = std::upper_bound(numbers_.cbegin(), numbers_.cend(), upTo);
    const qsizetype done = archived - numbers_.cbegin();
    // Once nothing waits the journal starts again empty.
    const QString reason = done == pending_.size()
                               ? journal_.Rewrite({})
                               : journal_.Append(JournalLine("W " + QByteArray::number(upTo)));
    if (reason.isEmpty()) {
        pending_.remove(0, done);
        numbers_.remove(0, done);
        archivedUpTo_ = std::max(archivedUpTo_, upTo);
        // Matches the journal just emptied: the next frame is number 1 again.
        if (pending_.isEmpty()) {
            Forget();
        }
    }
    return reason;
}

}  // namespace orventa
