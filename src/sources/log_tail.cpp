#include "log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "kiss_framing.h"

namespace orventa {

namespace {

// Far more than the few entries a crash can catch between the log and the
// journals: about 240 entries of beacons.
constexpr qint64 kTailBytes = 64 * 1024;
// "yyyy-MM-dd HH:mm:ss.zzz" of a timestamp record, which then says " UTC".
constexpr qsizetype kTimeTextLength = 23;

}  // namespace

QString NewestDailyLog(const QStringList& folders) {
    static const QRegularExpression dailyName(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_orventa\\.kss$"));
    QString newest;
    QString newestName;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) {
            continue;
        }
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*_orventa.kss")}, QDir::Files)) {
            if (dailyName.match(name).hasMatch() && name > newestName) {
                newestName = name;
                newest = dir.filePath(name);
            }
        }
    }
    return newest;
}

QList<LoggedFrame> LastLoggedFrames(const QString& path, int count) {
    // The log is never read through a symbolic link, as it is never written
    // through one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QByteArray tail;
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
        const qint64 from = std::max<qint64>(0, status.st_size - kTailBytes);
        tail.resize(status.st_size - from);
        qsizetype got = 0;
        while (got < tail.size()) {
            const ssize_t n = ::pread(fd, tail.data() + got, static_cast<size_t>(tail.size() - got),
                                      static_cast<off_t>(from + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += n;
        }
        tail.truncate(got);
    }
    ::close(fd);

    QList<LoggedFrame> frames;
    QString rxTime;  // of the last timestamp record read
    for (const QByteArrayView piece : SplitKissStream(tail)) {
        const QByteArray frame = UnescapeKissFrame(piece);
        if (frame.isEmpty()) {
            continue;
        }
        if (IsKissTimestampFrame(frame)) {
            // The log's own records: the command, the time text, " UTC".
            rxTime = frame.size() >= 1 + kTimeTextLength + 4 &&
                             frame.sliced(1 + kTimeTextLength, 4) == " UTC"
                         ? QString::fromLatin1(frame.sliced(1, kTimeTextLength))
                         : QString();
            continue;
        }
        if ((frame[0] & 0x0F) == 0 && frame.size() - 1 > kMaxIgnoredPayload && !rxTime.isEmpty()) {
            frames.append({frame.sliced(1), rxTime});
        }
        rxTime.clear();
    }
    if (frames.size() > count) {
        frames.remove(0, frames.size() - count);
    }
    return frames;
}

}  // namespace orventa
