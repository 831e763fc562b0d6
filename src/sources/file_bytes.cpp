#include "file_bytes.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "decoding/large_pages.h"

namespace orventa {

namespace {

// The reason of the device's last failure, or the fallback when it gave none.
QString ReasonOf(const QFileDevice& file, const char* fallback) {
    return file.error() != QFileDevice::NoError ? file.errorString()
                                                : QString::fromLatin1(fallback);
}

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all the bytes. A short write is not yet a failure: the rest is
// written on, and the write that then fails gives the reason (a full disk,
// the file size limit). Returns an empty text, or the reason.
QString WriteAll(QFileDevice& file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0) {
            return ReasonOf(file, "nothing could be written");
        }
        bytes = bytes.sliced(written);
    }
    return {};
}

// Flushes the file's data to the disk, where a full disk may show only
// now. A file that cannot be synchronised (not a disk file) passes.
QString SyncToDisk(int handle) {
    if (::fsync(handle) != 0 && errno != EINVAL && errno != EROFS) {
        return ErrnoText(errno);
    }
    return {};
}

// Gives the new file the owner, group and mode of the file it replaces.
// False when it cannot: another user's file, unless the user is root.
bool TakeOwnerAndMode(int handle, const struct stat& original) {
    struct stat current {};
    if (::fstat(handle, &current) != 0) {
        return false;
    }
    if ((current.st_uid != original.st_uid || current.st_gid != original.st_gid) &&
        ::fchown(handle, original.st_uid, original.st_gid) != 0) {
        return false;
    }
    // After the owner: a change of owner clears the set-user-ID bits.
    return ::fchmod(handle, original.st_mode & 07777) == 0;
}

QString InPlace(const QString& path, QByteArrayView content) {
    QFile file(path);
    // Unbuffered: every write reaches the system at once and its failure is
    // seen there, with its reason.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        return file.errorString();
    }
    const QByteArray before = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return file.errorString();
    }
    // Each step runs only when the ones before it succeeded.
    QString reason;
    const auto step = [&reason](const std::function<QString()>& run) {
        if (reason.isEmpty()) {
            reason = run();
        }
    };
    step([&] { return file.seek(0) ? QString() : ReasonOf(file, "cannot go to its start"); });
    step([&] { return WriteAll(file, content); });
    step([&] { return file.flush() ? QString() : ReasonOf(file, "flush failed"); });
    step([&] { return SyncToDisk(file.handle()); });
    step([&] {
        return file.resize(content.size()) ? QString() : ReasonOf(file, "cannot cut it to length");
    });
    step([&] { return SyncToDisk(file.handle()); });
    if (reason.isEmpty()) {
        return {};
    }
    // The old text back, so that the file is not left half converted.
    const bool restored = file.seek(0) && WriteAll(file, before).isEmpty() &&
                          file.resize(before.size()) && file.flush() &&
                          SyncToDisk(file.handle()).isEmpty();
    return reason + (restored ? QStringLiteral("; the file is as it was")
                              : QStringLiteral("; the file may be left half converted"));
}

}  // namespace

CheckedSaveFile::CheckedSaveFile(const QString& path) : file_(path) {}

bool CheckedSaveFile::Open() {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason_ = ReasonOf(file_, "cannot create a temporary file");
        return false;
    }
    return true;
}

bool CheckedSaveFile::Write(QByteArrayView bytes) {
    if (!reason_.isEmpty()) {
        return false;
    }
    if (!file_.isOpen()) {
        reason_ = QStringLiteral("the file is not open");
        return false;
    }
    reason_ = WriteAll(file_, bytes);
    return reason_.isEmpty();
}

void CheckedSaveFile::Fail(const QString& reason) {
    if (reason_.isEmpty()) {
        reason_ = reason.isEmpty() ? QStringLiteral("writing was given up") : reason;
    }
    if (file_.isOpen()) {
        // A cancelled commit removes the temporary file at once.
        file_.cancelWriting();
        file_.commit();
    }
}

QString CheckedSaveFile::Commit() {
    if (reason_.isEmpty() && !file_.isOpen()) {
        reason_ = QStringLiteral("the file is not open");
    }
    if (reason_.isEmpty() && !file_.flush()) {
        reason_ = ReasonOf(file_, "flush failed");
    }
    if (reason_.isEmpty()) {
        reason_ = SyncToDisk(file_.handle());
    }
    if (!reason_.isEmpty()) {
        Fail(reason_);
        return reason_;
    }
    if (!file_.commit()) {
        reason_ = ReasonOf(file_, "the new file could not take the old one's place");
    }
    return reason_;
}

QString SaveFileContent(const QString& path, QByteArrayView content) {
    CheckedSaveFile file(path);
    if (!file.Open()) {
        return file.Reason();
    }
    file.Write(content);
    return file.Commit();
}

QString WriteFileContent(const QString& path, QByteArrayView content) {
    CheckedSaveFile file(path);
    if (!file.Open()) {
        // No temporary file beside it: a folder the user cannot write, while
        // the file itself may well be writable.
        return QFileInfo(path).isFile() ? InPlace(path, content) : file.Reason();
    }
    file.Write(content);
    return file.Commit();
}

void ReleaseMappedPages(const FileContent& content, qsizetype from, qsizetype to) {
    if (!content.mapping || to <= from) {
        return;
    }
    static const auto page = static_cast<qsizetype>(::sysconf(_SC_PAGESIZE));
    // Only pages wholly behind the reader: the one it is in stays.
    const qsizetype first = (from + page - 1) / page * page;
    const qsizetype last = std::min(to, content.bytes.size()) / page * page;
    if (last > first) {
        ::madvise(const_cast<char*>(content.bytes.constData()) + first,
                  static_cast<std::size_t>(last - first), MADV_DONTNEED);
    }
}

namespace {

// Reads up to size bytes of the open file into one block of whole large
// pages (a file that has shrunk since gives what it holds). A file under
// 1 MB goes into plain memory: a large page would stay mostly empty.
QString ReadIntoLargePages(int handle, std::size_t size, FileContent& content) {
    constexpr std::size_t kSmallFile = std::size_t{1} << 20;
    std::shared_ptr<void> block(
        AllocateLargePages(size < kSmallFile ? size : WholeLargePages(size)), FreeLargePages);
    auto* at = static_cast<char*>(block.get());
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(handle, at + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return ErrnoText(errno);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    content.bytes = QByteArray::fromRawData(at, static_cast<qsizetype>(got));
    content.block = std::move(block);
    return {};
}

}  // namespace

QString ReadFileBytes(const QString& path, FileContent& content) {
    content = FileContent{};
    if (QFileInfo(path).isDir()) {
        return QStringLiteral("is a folder");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    struct stat status {};
    const bool regular =
        ::fstat(file.handle(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    if (regular && status.st_size <= kReadWholeLimit) {
        return ReadIntoLargePages(file.handle(), static_cast<std::size_t>(status.st_size), content);
    }
    if (regular) {
        // A larger file is mapped with its pages read in at once: no copy of
        // it in memory, and no reading page by page while it is walked.
        const auto size = static_cast<std::size_t>(status.st_size);
        void* mapped =
            ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.handle(), 0);
        if (mapped != MAP_FAILED) {
            content.mapping = std::shared_ptr<const void>(
                mapped, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
            content.bytes = QByteArray::fromRawData(static_cast<const char*>(mapped),
                                                    static_cast<qsizetype>(size));
            return {};
        }
    }
    // Anything else is read to its end: a stream's size says nothing.
    QByteArray bytes;
    char buffer[1 << 16];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0) {
            return file.errorString();
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, got);
    }
    content.bytes = bytes;
    return {};
}

QString ReplaceFileContent(const QString& path, const QByteArray& content) {
    struct stat original {};
    const bool known = ::stat(QFile::encodeName(path).constData(), &original) == 0;
    // A rename would give the other names of the file the old text.
    if (!known || original.st_nlink <= 1) {
        CheckedSaveFile file(path);
        if (file.Open()) {
            // A new file the user cannot give the old one's owner would take
            // another user's file from them.
            if (!known || TakeOwnerAndMode(file.Handle(), original)) {
                file.Write(content);
                const QString reason = file.Commit();
                return reason.isEmpty() ? reason
                                        : QStringLiteral("through a temporary file: ") + reason;
            }
            file.Fail(QStringLiteral("cannot keep the owner"));
        }
        // No temporary file beside it: most likely a folder the user cannot
        // write, while the file itself may well be writable.
    }
    const QString reason = InPlace(path, content);
    return reason.isEmpty() ? reason : QStringLiteral("in place: ") + reason;
}

}  // namespace orventa
