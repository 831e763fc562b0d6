#include "journal_file.h"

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

namespace orventa {

namespace {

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

QByteArray JournalLine(QByteArray content) {
    const QByteArray crc = CrcText(content);
    return content.append('*').append(crc).append('\n');
}

std::optional<QByteArrayView> JournalLineContent(QByteArrayView line) {
    if (line.size() < kCrcLength || line[line.size() - kCrcLength] != '*') {
        return std::nullopt;
    }
    const QByteArrayView content = line.first(line.size() - kCrcLength);
    if (CrcText(content) != line.last(kCrcLength - 1)) {
        return std::nullopt;
    }
    return content;
}

QByteArray JournalField(const QString& text) {
    return QUrl::toPercentEncoding(text, ":/()',;=");
}

QString JournalFieldText(QByteArrayView field) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field.toByteArray()));
}

bool IsUpperHex(QByteArrayView text) {
    return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

QString ReadJournal(const QString& path, QByteArray& journal) {
    journal.clear();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return path + QStringLiteral(" could not be created: its folder cannot be made");
    }
    const bool existed = QFileInfo::exists(path);
    const Fd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return path + QStringLiteral(" could not be opened: ") + ErrorText(errno);
    }
    if (!existed) {
        SyncFolder(folder);
    }
    for (char buffer[65536];;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            journal.clear();
            return path + QStringLiteral(" could not be read: ") + ErrorText(errno);
        }
        if (got == 0) {
            break;
        }
        journal.append(buffer, got);
    }
    const qsizetype whole = journal.lastIndexOf('\n') + 1;
    if (whole < journal.size()) {
        if (::ftruncate(fd.get(), static_cast<off_t>(whole)) != 0 || ::fdatasync(fd.get()) != 0) {
            const QString reason = ErrorText(errno);
            journal.clear();
            return path + QStringLiteral(" ends in a cut line that could not be removed: ") +
                   reason;
        }
        journal.truncate(whole);
    }
    return {};
}

QString AppendToJournal(const QString& path, const QByteArray& lines) {
    const Fd fd(::open(QFile::encodeName(path).constData(),
                       O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return path + QStringLiteral(" could not be opened: ") + ErrorText(errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return path + QStringLiteral(" could not be written: ") + ErrorText(errno);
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
    QString reason = path + QStringLiteral(" could not be written: ") + ErrorText(error);
    if (::ftruncate(fd.get(), sizeBefore) != 0 || ::fdatasync(fd.get()) != 0) {
        reason += QStringLiteral("; it may end in a cut line, which the next start removes");
    }
    return reason;
}

QString RewriteJournal(const QString& path, const QByteArray& journal) {
    QSaveFile file(path);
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
    SyncFolder(QFileInfo(path).absolutePath());
    return {};
}

}  // namespace orventa
