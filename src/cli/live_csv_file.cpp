/*
 * Keeps one append-only file descriptor for a CSV file and reports failures as text, an empty
 * string meaning success. Open must succeed before Append is called, since it sets the descriptor
 * that Append writes to and the destructor closes.
 */
#include "live_csv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace orventa {

namespace {

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

LiveCsvFile::~LiveCsvFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

QString LiveCsvFile::Open(const QString& path, const std::string& header) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("its folder %1 cannot be created").arg(folder);
    }
    const QByteArray name = QFile::encodeName(path);
    fd_ = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        return Reason(errno);
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        return Reason(errno);
    }
    // Rows from an earlier run make the size non-zero, so no second header lands among them.
    return status.st_size == 0 ? Append(header) : QString();
}

QString LiveCsvFile::Append(const std::string& text) {
    struct stat status {};
    const bool regular = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it.
            const int error = written < 0 ? errno : EIO;
            // With 100 bytes in the file and 15 of a 40-byte row written, the file goes back to
            // 100.
            if (regular && left < text.size()) {
                [[maybe_unused]] const int cut = ::ftruncate(fd_, status.st_size);
            }
            return Reason(error);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return {};
}

}  // namespace orventa
