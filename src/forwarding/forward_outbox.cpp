#include "forward_outbox.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "journal/journal_file.h"

namespace orventa {

namespace {

constexpr qsizetype kKeyLength = 32;

bool IsKey(QByteArrayView text) {
    return text.size() == kKeyLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

QByteArray QueuedLine(const QByteArray& key, const ForwardFrame& frame) {
    return JournalLine("Q " + key + ' ' + JournalField(frame.timestamp) + ' ' +
                       frame.bytes.toHex().toUpper());
}

QByteArray DeliveredLine(const QByteArray& key) {
    return JournalLine("D " + key);
}

QByteArray RejectedLine(const QByteArray& key, const QString& reason) {
    return JournalLine("R " + key + (reason.isEmpty() ? QByteArray() : ' ' + JournalField(reason)));
}

}  // namespace

ForwardOutbox::ForwardOutbox(QString path) : path_(std::move(path)) {}

bool ForwardOutbox::Known(const QByteArray& key) const {
    return pendingSet_.contains(key) || delivered_.contains(key) || rejected_.contains(key);
}

QString ForwardOutbox::Open() {
    open_ = false;
    pending_.clear();
    pendingKeys_.clear();
    pendingSet_.clear();
    delivered_.clear();
    rejected_.clear();
    error_.clear();

    QByteArray journal;
    if (const QString reason = ReadJournal(path_, journal); !reason.isEmpty()) {
        return error_ = reason;
    }
    qsizetype lines = 0;
    qsizetype at = 0;
    for (qsizetype end; (end = journal.indexOf('\n', at)) >= 0; at = end + 1) {
        Replay(QByteArrayView(journal).sliced(at, end - at));
        ++lines;
    }
    open_ = true;

    if (lines > pending_.size() + delivered_.size() + rejected_.size()) {
        const QString reason = Compact();
        if (!reason.isEmpty()) {
            error_ = path_ + QStringLiteral(" could not be compacted: ") + reason;
        }
    }
    return {};
}

bool ForwardOutbox::Replay(QByteArrayView line) {
    const std::optional<QByteArrayView> checked = JournalLineContent(line);
    if (!checked || checked->size() < 2 + kKeyLength || line[1] != ' ') {
        return false;
    }
    const QByteArrayView content = *checked;
    const QByteArray key = content.sliced(2, kKeyLength).toByteArray();
    const QByteArrayView rest = content.sliced(2 + kKeyLength);
    if (!IsKey(key) || (!rest.isEmpty() && rest[0] != ' ')) {
        return false;
    }
    switch (line[0]) {
        case 'Q': {
            // " <timestamp> <HEX>"
            const qsizetype blank = rest.lastIndexOf(' ');
            if (blank <= 0) {
                return false;
            }
            const QByteArrayView timestamp = rest.sliced(1, blank - 1);
            const QByteArrayView hex = rest.sliced(blank + 1);
            if (timestamp.contains(' ') || !IsUpperHex(hex)) {
                return false;
            }
            ForwardFrame frame{QByteArray::fromHex(hex.toByteArray()), JournalFieldText(timestamp)};
            if (ForwardKey(frame) != key) {
                return false;
            }
            if (!Known(key)) {
                pending_.append(std::move(frame));
                pendingKeys_.append(key);
                pendingSet_.insert(key);
            }
            return true;
        }
        case 'D':
        case 'R': {
            if (line[0] == 'D' && !rest.isEmpty()) {
                return false;
            }
            if (delivered_.contains(key) || rejected_.contains(key)) {
                return true;
            }
            if (pendingSet_.remove(key)) {
                const qsizetype index = pendingKeys_.indexOf(key);
                pendingKeys_.removeAt(index);
                pending_.removeAt(index);
            }
            (line[0] == 'D' ? delivered_ : rejected_).insert(key);
            return true;
        }
        default:
            return false;
    }
}

QString ForwardOutbox::Compact() {
    QByteArray journal;
    for (qsizetype i = 0; i < pending_.size(); ++i) {
        journal += QueuedLine(pendingKeys_[i], pending_[i]);
    }
    // Sorted, so that the same memory always gives the same file.
    QList<QByteArray> keys(delivered_.begin(), delivered_.end());
    std::sort(keys.begin(), keys.end());
    for (const QByteArray& key : keys) {
        journal += DeliveredLine(key);
    }
    keys = QList<QByteArray>(rejected_.begin(), rejected_.end());
    std::sort(keys.begin(), keys.end());
    for (const QByteArray& key : keys) {
        journal += RejectedLine(key, {});
    }

    return RewriteJournal(path_, journal);
}

QString ForwardOutbox::Append(const QByteArray& lines) {
    return AppendToJournal(path_, lines);
}

int ForwardOutbox::Enqueue(const QList<ForwardFrame>& frames) {
    error_.clear();
    if (!open_) {
        error_ = path_ + QStringLiteral(" is not open");
        return -1;
    }
    QList<QByteArray> keys;
    QList<qsizetype> fresh;
    QSet<QByteArray> batch;
    QByteArray lines;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QByteArray key = ForwardKey(frames[i]);
        if (Known(key) || batch.contains(key)) {
            continue;
        }
        lines += QueuedLine(key, frames[i]);
        batch.insert(key);
        keys.append(std::move(key));
        fresh.append(i);
    }
    if (fresh.isEmpty()) {
        return 0;
    }
    if (const QString reason = Append(lines); !reason.isEmpty()) {
        error_ = reason;
        return -1;
    }
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        pending_.append(frames[fresh[i]]);
        pendingKeys_.append(keys[i]);
        pendingSet_.insert(keys[i]);
    }
    return static_cast<int>(fresh.size());
}

bool ForwardOutbox::Leave(const QByteArray& key, const QByteArray& line, QSet<QByteArray>& into) {
    error_.clear();
    if (!open_) {
        error_ = path_ + QStringLiteral(" is not open");
        return false;
    }
    if (!pendingSet_.contains(key)) {
        error_ = QStringLiteral("no pending frame has the key ") + QString::fromLatin1(key);
        return false;
    }
    if (const QString reason = Append(line); !reason.isEmpty()) {
        error_ = reason;
        return false;
    }
    const qsizetype index = pendingKeys_.indexOf(key);
    pendingKeys_.removeAt(index);
    pending_.removeAt(index);
    pendingSet_.remove(key);
    into.insert(key);
    return true;
}

bool ForwardOutbox::MarkDelivered(const QByteArray& key) {
    return Leave(key, DeliveredLine(key), delivered_);
}

bool ForwardOutbox::MarkRejected(const QByteArray& key, const QString& reason) {
    return Leave(key, RejectedLine(key, reason), rejected_);
}

}  // namespace orventa
