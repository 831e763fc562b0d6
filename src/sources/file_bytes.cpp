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

namespace orventa {

namespace {

// The number of names the file has; 1 when that cannot be told.
nlink_t LinkCount(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return 1;
    }
    return status.st_nlink;
}

QString ThroughTemporaryFile(QSaveFile& file, const QByteArray& content) {
    if (file.write(content) != content.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason.isEmpty() ? QStringLiteral("write failed") : reason;
    }
    if (!file.commit()) {
        const QString reason = file.errorString();
        return reason.isEmpty() ? QStringLiteral("commit failed") : reason;
    }
    return {};
}

QString InPlace(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        return file.errorString();
    }
    const QByteArray before = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return file.errorString();
    }
    QString reason;
    if (!file.seek(0) || file.write(content) != content.size() || !file.flush()) {
        reason = file.errorString();
    } else if (::fsync(file.handle()) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!file.resize(content.size())) {
        reason = file.errorString();
    }
    if (reason.isEmpty()) {
        return {};
    }
    // The old text back, so that the file is not left half converted.
    const bool restored = file.seek(0) && file.write(before) == before.size() &&
                          file.resize(before.size()) && file.flush();
    return reason + (restored ? QStringLiteral("; the file is as it was")
                              : QStringLiteral("; the file may be left half converted"));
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
    if (::fstat(file.handle(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        // Mapped with its pages read in at once: no copy, and no page faults
        // one by one while the file is walked.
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
    // A rename would give the other names of the file the old text.
    if (LinkCount(path) <= 1) {
        // QSaveFile writes a temporary file beside the target and renames it
        // over the target on commit; the target keeps its permissions.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            const QString reason = ThroughTemporaryFile(file, content);
            return reason.isEmpty() ? reason
                                    : QStringLiteral("through a temporary file: ") + reason;
        }
        // No temporary file beside it: most likely a folder the user cannot
        // write, while the file itself may well be writable.
    }
    const QString reason = InPlace(path, content);
    return reason.isEmpty() ? reason : QStringLiteral("in place: ") + reason;
}

}  // namespace orventa
