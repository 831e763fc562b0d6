#include "archive_queue.h"

#include <algorithm>
#include <utility>

#include "journal/journal_file.h"

namespace orventa {

namespace {

bool IsSource(QByteArrayView text) {
    return text == "live" || text == "kiss" || text == "satnogs";
}

QByteArray FrameLine(const ArchiveFrame& frame) {
    return JournalLine("F " + JournalField(frame.rxTime) + ' ' + (frame.wholeSecond ? '1' : '0') +
                       ' ' + frame.source.toLatin1() + " @" + JournalField(frame.station) + ' ' +
                       frame.bytes.toHex().toUpper());
}

}  // namespace

ArchiveQueue::ArchiveQueue(QString path) : path_(std::move(path)) {}

QString ArchiveQueue::Open() {
    open_ = false;
    pending_.clear();
    QByteArray journal;
    if (QString reason = ReadJournal(path_, journal); !reason.isEmpty()) {
        return reason;
    }
    for (qsizetype at = 0, end; (end = journal.indexOf('\n', at)) >= 0; at = end + 1) {
        Replay(QByteArrayView(journal).sliced(at, end - at));
    }
    open_ = true;
    if (pending_.isEmpty() && !journal.isEmpty()) {
        RewriteJournal(path_, {});  // should it fail, the next start tries again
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
            if (fields.size() != 5 || (fields[1] != "0" && fields[1] != "1") ||
                !IsSource(fields[2]) || !fields[3].startsWith('@') || !IsUpperHex(fields[4]) ||
                fields[4].isEmpty()) {
                return false;
            }
            pending_.append(ArchiveFrame{QByteArray::fromHex(fields[4].toByteArray()),
                                         JournalFieldText(fields[0]), fields[1] == "1",
                                         QString::fromLatin1(fields[2]),
                                         JournalFieldText(fields[3].sliced(1))});
            return true;
        }
        case 'W': {
            bool ok = false;
            const qsizetype count = fields.size() == 1 ? fields[0].toLongLong(&ok) : 0;
            if (!ok || count < 0) {
                return false;
            }
            pending_.remove(0, std::min(count, pending_.size()));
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
    for (const ArchiveFrame& frame : frames) {
        lines += FrameLine(frame);
    }
    if (QString reason = AppendToJournal(path_, lines); !reason.isEmpty()) {
        return reason;
    }
    pending_ += frames;
    return {};
}

QString ArchiveQueue::Archived(qsizetype count) {
    if (!open_) {
        return path_ + QStringLiteral(" is not open");
    }
    count = std::min(count, pending_.size());
    // Once nothing waits the journal starts again empty.
    const QString reason =
        count == pending_.size()
            ? RewriteJournal(path_, {})
            : AppendToJournal(path_, JournalLine("W " + QByteArray::number(count)));
    if (reason.isEmpty()) {
        pending_.remove(0, count);
    }
    return reason;
}

}  // namespace orventa
