#include "forward_outbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace orventa {

namespace {

constexpr qsizetype kKeyLength = 32;
// "*" and eight hex digits.
constexpr qsizetype kCrcLength = 9;

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// CRC-32 as zlib and Ethernet compute it (reflected, polynomial 0xEDB88320).
constexpr std::array<quint32, 256> kCrcTable = [] {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

quint32 Crc32(QByteArrayView bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : bytes) {
        crc = kCrcTable[(crc ^ static_cast<quint8>(b)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

QByteArray CrcText(QByteArrayView content) {
    return QByteArray::number(Crc32(content), 16).toUpper().rightJustified(8, '0');
}

QByteArray Line(QByteArray content) {
    const QByteArray crc = CrcText(content);
    return content.append('*').append(crc).append('\n');
}

bool IsKey(QByteArrayView text) {
    return text.size() == kKeyLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool IsUpperHex(QByteArrayView text) {
    return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

// Percent-encoding that keeps a timestamp or a reason readable; blanks and
// line ends are always encoded, since they delimit fields and lines.
QByteArray Encoded(const QString& text) {
    return QUrl::toPercentEncoding(text, ":/()',;=");
}

QString Decoded(QByteArrayView text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toByteArray()));
}

QByteArray QueuedLine(const QByteArray& key, const ForwardFrame& frame) {
    return Line("Q " + key + ' ' + Encoded(frame.timestamp) + ' ' + frame.bytes.toHex().toUpper());
}

QByteArray DeliveredLine(const QByteArray& key) {
    return Line("D " + key);
}

QByteArray RejectedLine(const QByteArray& key, const QString& reason) {
    return Line("R " + key + (reason.isEmpty() ? QByteArray() : ' ' + Encoded(reason)));
}

// Makes a new or renamed entry of the folder durable.
void SyncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A file descriptor that closes itself.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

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

    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        return error_ = path_ + QStringLiteral(" could not be created: its folder cannot be made");
    }
    const bool existed = QFileInfo::exists(path_);
    const Fd fd(::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return error_ = path_ + QStringLiteral(" could not be opened: ") + ErrorText(errno);
    }
    if (!existed) {
        SyncFolder(folder);
    }
    QByteArray journal;
    for (char buffer[65536];;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return error_ = path_ + QStringLiteral(" could not be read: ") + ErrorText(errno);
        }
        if (got == 0) {
            break;
        }
        journal.append(buffer, got);
    }

    qsizetype lines = 0;
    qsizetype at = 0;
    for (qsizetype end; (end = journal.indexOf('\n', at)) >= 0; at = end + 1) {
        Replay(QByteArrayView(journal).sliced(at, end - at));
        ++lines;
    }
    // What follows the last line end is a line cut short: it goes, so that
    // the next line appended starts at the beginning of a line.
    if (at < journal.size() &&
        (::ftruncate(fd.get(), static_cast<off_t>(at)) != 0 || ::fdatasync(fd.get()) != 0)) {
        const QString reason = ErrorText(errno);
        pending_.clear();
        pendingKeys_.clear();
        pendingSet_.clear();
        delivered_.clear();
        rejected_.clear();
        return error_ = path_ + QStringLiteral(" ends in a cut line that could not be removed: ") +
                        reason;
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
    if (line.size() < 2 + kKeyLength + kCrcLength || line[1] != ' ' ||
        line[line.size() - kCrcLength] != '*') {
        return false;
    }
    const QByteArrayView content = line.first(line.size() - kCrcLength);
    if (CrcText(content) != line.last(kCrcLength - 1)) {
        return false;
    }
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
            ForwardFrame frame{QByteArray::fromHex(hex.toByteArray()), Decoded(timestamp)};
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

    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(journal) != journal.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // commit() syncs the new file to the disk before it takes the old one's name.
    if (!file.commit()) {
        return file.errorString();
    }
    SyncFolder(QFileInfo(path_).absolutePath());
    return {};
}

QString ForwardOutbox::Append(const QByteArray& lines) {
    const Fd fd(::open(QFile::encodeName(path_).constData(),
                       O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return path_ + QStringLiteral(" could not be opened: ") + ErrorText(errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return path_ + QStringLiteral(" could not be written: ") + ErrorText(errno);
    }
    const off_t sizeBefore = status.st_size;
    int error = 0;
    for (qsizetype done = 0; done < lines.size() && error == 0;) {
        const ssize_t n = ::write(fd.get(), lines.constData() + done,
                                  static_cast<std::size_t>(lines.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
        } else {
            done += n;
        }
    }
    if (error == 0 && ::fdatasync(fd.get()) != 0) {
        error = errno;
    }
    if (error == 0) {
        return {};
    }
    // Whatever got into the file goes again: the journal ends with its last
    // whole line, and holds nothing the caller was told had failed.
    QString reason = path_ + QStringLiteral(" could not be written: ") + ErrorText(error);
    if (::ftruncate(fd.get(), sizeBefore) != 0 || ::fdatasync(fd.get()) != 0) {
        reason += QStringLiteral("; it may end in a cut line, which the next start removes");
    }
    return reason;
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
