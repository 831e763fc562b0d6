#include "archive_queue.h"

#include <algorithm>
#include <utility>

#include "journal/journal_file.h"

namespace orventa {

namespace {

bool IsSource(QByteArrayView text) {
    return text == "live" || text == "kiss" || text == "satnogs";
}

QByteArray FrameLine(qint64 number, const ArchiveFrame& frame) {
    return JournalLine("F " + QByteArray::number(number) + ' ' + JournalField(frame.rxTime) + ' ' + (frame.wholeSecond ? '1' : '0') +
                       ' ' + frame.source.toLatin1() + " @" + JournalField(frame.station) + ' ' +
                       frame.bytes.toHex().toUpper());
}

}  // namespace

ArchiveQueue::ArchiveQueue(QString path) : path_(std::move(path)) {}

QString ArchiveQueue::Open() {
    open_ = false;
    pending_.clear();
    numbers_.clear();
    next_ = 1;
    archivedUpTo_ = 0;
    QByteArray journal;
    if (QString reason = ReadJournal(path_, journal); !reason.isEmpty()) {
        return reason;
    }
    for (qsizetype at = 0, end; (end = journal.indexOf('\n', at)) >= 0; at = end + 1) {
        Replay(QByteArrayView(journal).sliced(at, end - at));
    }
    open_ = true;
    // Should the rewrite fail, the numbers go on, and the next start tries again.
    if (pending_.isEmpty() && !journal.isEmpty() && RewriteJournal(path_, {}).isEmpty()) {
        next_ = 1;
        archivedUpTo_ = 0;
    }
    return {};
}

bool ArchiveQueue::Replay(QByteArrayView line) {
    const std::optional<QByteArrayView> content = JournalLineContent(line);
    if (!content || content->size() < 3 || (*content)[1] != ' ') {
        return false;
    }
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
            bool ok = false;
            const qint64 number = fields.value(0).toLongLong(&ok);
            if (!ok || number < 1 || fields.size() != 6 || (fields[2] != "0" && fields[2] != "1") ||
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
            bool ok = false;
            const qint64 upTo = fields.size() == 1 ? fields[0].toLongLong(&ok) : 0;
            if (!ok || upTo < 0) {
                return false;
            }
            archivedUpTo_ = std::max(archivedUpTo_, upTo);
            next_ = std::max(next_, upTo + 1);
            for (qsizetype i = pending_.size() - 1; i >= 0; --i) {
                if (numbers_[i] <= upTo) {
                    pending_.removeAt(i);
                    numbers_.removeAt(i);
                }
            }
            return true;
        }
        default:
            return false;
    }
}

QString ArchiveQueue::Append(const QList<ArchiveFrame>& frames) {
    if (!open_) {
        return path_ + QStringLiteral(" is not open");
    }
    QByteArray lines;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        lines += FrameLine(next_ + i, frames[i]);
    }
    if (QString reason = AppendToJournal(path_, lines); !reason.isEmpty()) {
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
        return path_ + QStringLiteral(" is not open");
    }
    count = std::min(count, pending_.size());
    if (count == 0) {
        return {};
    }
    // Once nothing waits the journal starts again empty.
    const QString reason =
        count == pending_.size()
            ? RewriteJournal(path_, {})
            : AppendToJournal(path_, JournalLine("W " + QByteArray::number(numbers_[count - 1])));
    if (reason.isEmpty()) {
        pending_.remove(0, count);
        numbers_.remove(0, count);
        if (pending_.isEmpty()) {
            next_ = 1;
            archivedUpTo_ = 0;
        }
    }
    return reason;
}

}  // namespace orventa
