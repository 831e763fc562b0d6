/*
 * Lets several processes share one journal file: an flock serialises the access, and the
 * remembered device, inode and offset tell whether the file is still the one this object has read.
 * A caller takes a Lock, calls ReadNew to catch up and then Append, which refuses when the file's
 * identity or size is not the remembered one. ReadNew, Append and Rewrite all move that position,
 * and once known_ is false the next ReadNew starts from the first byte. The role is a separate
 * flock that lasts as long as ownerFd_ stays open.
 */
#include "shared_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orventa {

namespace {

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// Why a file of the journal could not be opened: a symbolic link is named
// as such, since O_NOFOLLOW gives only "Too many levels of symbolic links".
QString OpenError(const QString& path, int error) {
    if (error == ELOOP) {
        return path + QStringLiteral(" is a symbolic link, and a journal is never opened "
                                     "through one");
    }
    return path + QStringLiteral(" could not be opened: ") + ErrorText(error);
}

// Makes a new or renamed entry of the folder durable.
void SyncFolder(const QString& folder) {
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    // A copy would close the same descriptor a second time.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Opens a file of the journal's, never through a symbolic link; its folder
// is made when missing. -1 with errno set on a failure.
int OpenBeside(const QString& path, int flags) {
    QDir().mkpath(QFileInfo(path).absolutePath());  // should it fail, open says why
    int fd;
    do {
        // O_CLOEXEC matters for the lock files too: a started program that inherited the
        // descriptor would keep the flock alive after this one closes it. The mode counts only
        // when flags has O_CREAT.
        fd = ::open(Native(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Appends the bytes from the given position up to the end of the file. On false, errno holds the
// reason and the buffer may already have part of the data, which ReadNew therefore clears.
bool ReadAll(int fd, qint64 from, QByteArray& into) {
    char buffer[65536];
    for (qint64 at = from;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        into.append(buffer, got);
        at += got;
    }
}

// Goes on after a short write until all bytes are out. It sets error only when it returns false,
// so a caller can tell a failed write from a failed fdatasync after it, whose reason is still in
// errno.
bool WriteAll(int fd, const QByteArray& bytes, int& error) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done,
                                  static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full disk.
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace

SharedJournal::SharedJournal(QString path) : path_(std::move(path)) {}

SharedJournal::~SharedJournal() {
    ReleaseRole();
}

SharedJournal::Lock::Lock(SharedJournal& journal) {
    // The lock has a file of its own because Rewrite puts a new inode in the journal's place; a
    // lock on the journal itself would stay with the old one.
    const QString lockPath = journal.path_ + QStringLiteral(".lock");
    fd_ = OpenBeside(lockPath, O_RDWR | O_CREAT);
    if (fd_ < 0) {
        error_ = OpenError(lockPath, errno);
        return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error_ = lockPath + QStringLiteral(" could not be locked: ") + ErrorText(errno);
            ::close(fd_);
            // Keeps the destructor from closing the descriptor again.
            fd_ = -1;
            return;
        }
    }
}

SharedJournal::Lock::~Lock() {
    if (fd_ >= 0) {
        ::close(fd_);  // and the lock with it
    }
}

QString SharedJournal::ReadNew(NewLines& out) {
    out = NewLines{};
    // Asked before the open, which creates a missing file. exists() follows links, so a dangling
    // link needs the second test.
    const bool existed = QFileInfo::exists(path_) || QFileInfo(path_).isSymLink();
    const Fd fd(OpenBeside(path_, O_RDWR | O_CREAT));
    if (fd.get() < 0) {
        return OpenError(path_, errno);
    }
    if (!existed) {
        SyncFolder(QFileInfo(path_).absolutePath());
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return path_ + QStringLiteral(" could not be read: ") + ErrorText(errno);
    }
    // Another inode means the file was replaced, a smaller size that it was cut back. Either way
    // offset_ no longer marks the end of what was read: with offset_ 500 and a size of 300,
    // reading starts at 0 again.
    if (!known_ || status.st_dev != dev_ || status.st_ino != ino_ || status.st_size < offset_) {
        out.restarted = true;
        offset_ = 0;
    }
    known_ = false;  // until the new lines are in hand
    if (!ReadAll(fd.get(), offset_, out.lines)) {
        const QString reason = path_ + QStringLiteral(" could not be read: ") + ErrorText(errno);
        out.lines.clear();
        return reason;
    }
    // For "ab\ncd" whole is 3 and the last 2 bytes are the cut line. Without a line end
    // lastIndexOf gives -1, whole is 0 and everything read counts as cut.
    const qsizetype whole = out.lines.lastIndexOf('\n') + 1;
    if (whole < out.lines.size()) {
        // Kept before it goes, for whoever wants to see what was cut.
        KeepCopy(out.cutCopy);
        // whole counts only within the bytes just read, so their starting offset is added to get a
        // size for the file.
        const off_t wholeSize = static_cast<off_t>(offset_ + whole);
        if (::ftruncate(fd.get(), wholeSize) != 0 || ::fdatasync(fd.get()) != 0) {
            const QString reason = ErrorText(errno);
            out.lines.clear();
            return path_ + QStringLiteral(" ends in a cut line that could not be removed: ") +
                   reason;
        }
        out.cutBytes = out.lines.size() - whole;
        out.lines.truncate(whole);
    }
    // Only whole lines are left by now, so offset_ is both the start of the next line and, under
    // the lock, the size of the file. Append relies on that equality.
    offset_ += out.lines.size();
    dev_ = status.st_dev;
    ino_ = status.st_ino;
    known_ = true;
    return {};
}

QString SharedJournal::Append(const QByteArray& lines) {
    if (lines.isEmpty()) {
        return {};
    }
    // Without O_CREAT a journal that has vanished is an error here, not a fresh empty file.
    // O_APPEND puts each write at the current end.
    const Fd fd(OpenBeside(path_, O_WRONLY | O_APPEND));
    if (fd.get() < 0) {
        return OpenError(path_, errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return path_ + QStringLiteral(" could not be written: ") + ErrorText(errno);
    }
    if (!known_ || status.st_dev != dev_ || status.st_ino != ino_ || status.st_size != offset_) {
        // Lines of another program's that this one has not read: appending
        // now would act on a journal it does not know.
        known_ = false;
        return path_ + QStringLiteral(" changed since it was read; it is read again first");
    }
    int error = 0;
    if (WriteAll(fd.get(), lines, error) && ::fdatasync(fd.get()) == 0) {
        offset_ += lines.size();
        return {};
    }
    // WriteAll succeeded and fdatasync failed, so the reason is in errno.
    if (error == 0) {
        error = errno;
    }
    // Whatever got into the file goes again: the journal ends with its last
    // whole line, and holds nothing the caller was told had failed.
    QString reason = path_ + QStringLiteral(" could not be written: ") + ErrorText(error);
    // st_size was taken before the write and equals offset_ by the check above. Once the file is
    // cut back to it, the remembered position still holds and known_ can stay true.
    if (::ftruncate(fd.get(), status.st_size) != 0 || ::fdatasync(fd.get()) != 0) {
        reason += QStringLiteral("; it may end in a cut line, which the next reading removes");
        known_ = false;
    }
    return reason;
}

QString SharedJournal::Rewrite(const QByteArray& journal) {
    // QSaveFile would write through a link to its target.
    if (QFileInfo(path_).isSymLink()) {
        return OpenError(path_, ELOOP);
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return path_ + QStringLiteral(" could not be rewritten: ") + file.errorString();
    }
    // The same mode that OpenBeside gives a journal it creates, set before any content is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(journal) != journal.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return path_ + QStringLiteral(" could not be rewritten: ") + reason;
    }
    // commit() syncs the new file to the disk before it takes the old one's name.
    if (!file.commit()) {
        return path_ + QStringLiteral(" could not be rewritten: ") + file.errorString();
    }
    SyncFolder(QFileInfo(path_).absolutePath());
    struct stat status {};
    // The rename gave the path a new inode. Remembering it, with the offset at the end, keeps the
    // next ReadNew from delivering the rewritten lines again; if the size differs, that ReadNew
    // starts over instead.
    if (::lstat(Native(path_).constData(), &status) == 0 && status.st_size == journal.size()) {
        dev_ = status.st_dev;
        ino_ = status.st_ino;
        offset_ = journal.size();
        known_ = true;
    } else {
        known_ = false;
    }
    return {};
}

QString SharedJournal::KeepCopy(QString& copyPath) const {
    copyPath.clear();
    const Fd from(::open(Native(path_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (from.get() < 0) {
        return OpenError(path_, errno);
    }
    QByteArray content;
    if (!ReadAll(from.get(), 0, content)) {
        return path_ + QStringLiteral(" could not be read: ") + ErrorText(errno);
    }
    const QString stem = path_ + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
    // Copies made within the same second get "-2", "-3" and so on up to "-999". O_EXCL makes the
    // test for an existing name and the creation one step, so an earlier copy is never
    // overwritten.
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = n == 1 ? stem : stem + u'-' + QString::number(n);
        const Fd to(::open(Native(candidate).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (to.get() < 0 && errno == EEXIST) {
            continue;
        }
        if (to.get() < 0) {
            return OpenError(candidate, errno);
        }
        int error = 0;
        if (!WriteAll(to.get(), content, error) || ::fdatasync(to.get()) != 0) {
            // Taken before the unlink, which may change errno.
            const QString reason = ErrorText(error != 0 ? error : errno);
            ::unlink(Native(candidate).constData());
            return candidate + QStringLiteral(" could not be written: ") + reason;
        }
        copyPath = candidate;
        return {};
    }
    return stem + QStringLiteral(" and its numbered names all exist");
}

bool SharedJournal::TryTakeRole() {
    // An flock belongs to the open file, so a second open of PATH.owner would be refused by this
    // object's own lock; a role already held is answered without asking.
    if (ownerFd_ >= 0) {
        return true;
    }
    roleError_.clear();
    const QString ownerPath = path_ + QStringLiteral(".owner");
    const int fd = OpenBeside(ownerPath, O_RDWR | O_CREAT);
    if (fd < 0) {
        roleError_ = OpenError(ownerPath, errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK only says that the role is taken, so roleError_ stays empty for it.
        if (errno != EWOULDBLOCK) {
            roleError_ = ownerPath + QStringLiteral(" could not be locked: ") + ErrorText(errno);
        }
        ::close(fd);
        return false;
    }
    // Who holds it, for the others' messages.
    const QByteArray who = QByteArray::number(::getpid()) + ' ' +
                           QCoreApplication::applicationName().toUtf8() + '\n';
    // Written only with the lock in hand, so a program that asks in vain leaves the holder's entry
    // alone. The file is emptied first so that a longer old entry leaves no tail. The role counts
    // as taken even if this writing fails.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, who.constData(), who.size(), 0);
    }
    // The descriptor stays open, since closing it would give up the lock.
    ownerFd_ = fd;
    return true;
}

// Closing the descriptor drops the flock; PATH.owner and the text in it stay.
void SharedJournal::ReleaseRole() {
    if (ownerFd_ >= 0) {
        ::close(ownerFd_);
        ownerFd_ = -1;
    }
}

QString SharedJournal::RoleHolder() const {
    QFile file(path_ + QStringLiteral(".owner"));
    if (QFileInfo(file.fileName()).isSymLink() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // An entry "4711 logger" comes out as "logger (process 4711)", and one without a name as
    // "process 4711".
    const QList<QByteArray> fields = file.readLine(200).trimmed().split(' ');
    bool ok = false;
    const qint64 pid = fields.value(0).toLongLong(&ok);
    if (!ok || pid <= 0) {
        return {};
    }
    QString text = QStringLiteral("process %1").arg(pid);
    if (fields.size() > 1 && !fields[1].isEmpty()) {
        text = QString::fromUtf8(fields[1]) + u' ' + u'(' + text + u')';
    }
    return text;
}

}  // namespace orventa
