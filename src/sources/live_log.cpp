/*
 * Appends received frames to a file per day, each behind a timestamp record, and opens and closes
 * that file anew for every frame. When the main folder's file cannot be opened, the log moves to
 * the fallback folder and stays there until a folder is set or PrepareFolder() runs again.
 * Failures come back as text in the Outcome; one entry is written completely or cut off again when
 * a write fails, and an entry that would pass the daily limit is refused beforehand.
 */
#include "live_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "kiss_framing.h"

namespace orventa {

namespace {

// The day's log, open for appending. The file is opened without following
// a symbolic link: a link planted in the log folder must not make the
// program append to a file elsewhere.
class LogFile {
  public:
    // Opens the file, creating it and its folder when missing; Reason()
    // says why not.
    LogFile(const QString& path, const QString& folder) {
        if (!QDir().mkpath(folder)) {
            reason_ = QStringLiteral("the folder cannot be created");
            return;
        }
        fd_ = ::open(QFile::encodeName(path).constData(),
                     O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            // With O_NOFOLLOW, open() fails with ELOOP when the file name itself is a link.
            reason_ = errno == ELOOP
                          ? QStringLiteral("it is a symbolic link, which the log does not follow")
                          : ErrorText(errno);
        }
    }
    ~LogFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // The object owns the descriptor; a copy would close it a second time.
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    const QString& Reason() const { return reason_; }

    // Appends the entry whole or not at all: a write that fails part-way is
    // cut off again, so the log ends with its last whole record. A file
    // that would grow beyond limit bytes (0: no limit) takes nothing.
    // Returns an empty text, or why the entry is not in the file.
    QString AppendWhole(const QByteArray& entry, qint64 limit, bool& overLimit) {
        overLimit = false;
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            return ErrorText(errno);
        }
        const off_t sizeBefore = status.st_size;
        // An entry that fills the file exactly still fits: with a limit of 1000 and 990 bytes in
        // the file, 10 more are taken and 11 are refused. The empty text returned here is no
        // success, so the caller has to look at overLimit first.
        if (limit > 0 && sizeBefore + entry.size() > limit) {
            overLimit = true;
            return {};
        }
        qsizetype done = 0;
        // write() may take only part of the entry; the loop goes on with the rest.
        while (done < entry.size()) {
            const ssize_t n = ::write(fd_, entry.constData() + done,
                                      static_cast<std::size_t>(entry.size() - done));
            // A signal came before anything was written, so the same bytes are tried again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // A write of 0 bytes sets no errno, so it is reported as a full disk; without this
                // case the loop would never end. The reason is taken before ftruncate(), which may
                // change errno.
                const QString reason = n < 0 ? ErrorText(errno) : ErrorText(ENOSPC);
                if (::ftruncate(fd_, sizeBefore) != 0) {
                    return reason + QStringLiteral("; the log may end in a cut record");
                }
                return reason;
            }
            done += n;
        }
        // Closed here and not in the destructor because close() can still report a failed write.
        // fd_ becomes -1 first, so the destructor does not close the number again; the object
        // takes one entry only.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) {
            return ErrorText(errno);
        }
        return {};
    }

  private:
    static QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

    int fd_ = -1;
    QString reason_;
};

// Empty text, or why no file can be created in the folder (created first
// when it is missing).
QString TryFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("the folder cannot be created");
    }
    // Creating a real file shows what permission bits alone would not, such as a read-only file
    // system. QTemporaryFile replaces the XXXXXX with a unique name and removes the file when
    // probe goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".orventa-probe-XXXXXX")));
    return probe.open() ? QString() : probe.errorString();
}

QString FallbackNotice(const QString& folder, const QString& fallbackFolder) {
    return folder + QStringLiteral(" cannot be written: the log goes to ") + fallbackFolder;
}

QString NotWrittenMessage(const QString& path, const QString& reason) {
    return path + QStringLiteral(" could not be written: ") + reason;
}

}  // namespace

QString UserLogFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orventa-telemetry");
}

LiveKissLog::LiveKissLog(const QString& folder, const QString& fallbackFolder)
    : folder_(folder), fallbackFolder_(fallbackFolder) {}

void LiveKissLog::SetFolder(const QString& folder) {
    folder_ = folder;
    // The next Append() tries the new folder first, even if the log had moved to the fallback.
    usingFallback_ = false;
}

void LiveKissLog::SetFallbackFolder(const QString& folder) {
    fallbackFolder_ = folder;
    usingFallback_ = false;
}

QString LiveKissLog::FileName(const QString& utcTimestampText) {
    // The first ten characters of the timestamp name the day, so the first frame of a new day
    // starts a new file.
    return utcTimestampText.left(10) + QStringLiteral("_orventa.kss");
}

QString LiveKissLog::PrepareFolder() {
    // The main folder gets a new chance at each call, also after an earlier move. If both folders
    // fail this stays false, and Append() tries them again for each frame.
    usingFallback_ = false;
    const QString reason = TryFolder(folder_);
    if (reason.isEmpty()) {
        return {};
    }
    if (fallbackFolder_.isEmpty()) {
        return folder_ + QStringLiteral(" cannot be written: ") + reason;
    }
    const QString fallbackReason = TryFolder(fallbackFolder_);
    if (!fallbackReason.isEmpty()) {
        return folder_ + QStringLiteral(" cannot be written: ") + reason +
               QStringLiteral(", nor ") + fallbackFolder_ + QStringLiteral(": ") + fallbackReason;
    }
    usingFallback_ = true;
    return FallbackNotice(folder_, fallbackFolder_);
}

LiveKissLog::Outcome LiveKissLog::Append(RecordStore& store, const QString& utcTimestampText,
                                         QByteArrayView frame) {
    const QString name = FileName(utcTimestampText);
    QString path = QDir(ActiveFolder()).filePath(name);
    // Held by pointer because a LogFile can be neither copied nor moved, yet the fallback's file
    // may have to take its place below.
    auto file = std::make_unique<LogFile>(path, ActiveFolder());
    QString notice;
    // Only a failed open leads to the fallback; a write that fails later does not move the log.
    if (!file->IsOpen() && !usingFallback_ && !fallbackFolder_.isEmpty()) {
        const QString fallbackPath = QDir(fallbackFolder_).filePath(name);
        auto fallback = std::make_unique<LogFile>(fallbackPath, fallbackFolder_);
        if (!fallback->IsOpen()) {
            return {false, path,
                    NotWrittenMessage(path, file->Reason()) + QStringLiteral(", nor ") +
                        fallbackPath + QStringLiteral(": ") + fallback->Reason()};
        }
        // Set only once the fallback file is open. Later frames go straight there and skip this
        // block, so the notice is made once per move.
        usingFallback_ = true;
        notice = FallbackNotice(folder_, fallbackFolder_);
        // Matches the start of the text that LogFile's constructor sets for ELOOP; the two have to
        // be changed together.
        if (file->Reason().startsWith(QStringLiteral("it is a symbolic link"))) {
            notice = path +
                     QStringLiteral(
                         " is a symbolic link, which the log does not follow: "
                         "the log goes to ") +
                     fallbackFolder_;
        }
        path = fallbackPath;
        file = std::move(fallback);
    }
    // Reached without an open file when the log was already on the fallback, or when there is no
    // fallback folder.
    if (!file->IsOpen()) {
        return {false, path, NotWrittenMessage(path, file->Reason())};
    }

    // The timestamp record and the frame go into the file in one write.
    QByteArray entry;
    // Both parts are gathered in memory first, so that the limit and the cutting back apply to
    // them as one entry and no timestamp stays behind without its frame.
    QBuffer buffer(&entry);
    buffer.open(QIODevice::WriteOnly);
    WriteKissTimestampFrame(buffer, store, utcTimestampText);
    buffer.write(frame.data(), frame.size());
    bool overLimit = false;
    const QString reason = file->AppendWhole(entry, dailyLimit_, overLimit);
    if (overLimit) {
        Outcome outcome{false, path,
                        path + QStringLiteral(" has reached its limit of %1 MB for the day: "
                                              "frames are decoded but not logged")
                                   .arg(dailyLimit_ / kMegabyte)};
        outcome.overLimit = true;
        // True for the first refusal of a path only, so that the caller can report the limit once
        // and not with every frame. The next day's file has another path and is reported anew.
        outcome.limitNewlyReached = limitReachedFor_ != path;
        limitReachedFor_ = path;
        return outcome;
    }
    if (!reason.isEmpty()) {
        return {false, path, NotWrittenMessage(path, reason)};
    }
    QString message =
        QString::number(frame.size()) + QStringLiteral(" bytes has been added to ") + path;
    if (!notice.isEmpty()) {
        message += QStringLiteral(" (") + notice + u')';
    }
    return {true, path, message, notice};
}

}  // namespace orventa
