#pragma once

// A full disk without a full disk: a process whose files may not grow beyond
// a limit (RLIMIT_FSIZE), with SIGXFSZ ignored, so that a write past the
// limit fails with EFBIG as a write to a full disk fails with ENOSPC.

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <cerrno>
#include <cstring>
#include <functional>

namespace orventa::testing {

// What the system says of a write past the limit.
inline QString FileTooLargeText() {
    return QString::fromLocal8Bit(std::strerror(EFBIG));
}

// Makes the calling process's files stop growing at limit bytes.
inline bool LimitFileSize(rlim_t limit) {
    const rlimit bounds{limit, limit};
    return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &bounds) == 0;
}

// Makes a process started by QProcess run under the limit.
inline void LimitFileSize(QProcess& process, rlim_t limit) {
    process.setChildProcessModifier([limit] {
        if (!LimitFileSize(limit)) {
            ::_exit(127);
        }
    });
}

struct LimitedRun {
    bool ran = false;  // the child ran the work to its end
    QString text;      // what the work returned
};

// Runs work in a child process under the limit and hands back the text it
// returns (through a pipe, which no limit binds). With asNobody, a child
// started as root becomes the user nobody first, so that file permissions
// bind it.
inline LimitedRun RunUnderFileSizeLimit(rlim_t limit, const std::function<QString()>& work,
                                        bool asNobody = false) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        if (asNobody && ::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
            const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
                ::_exit(3);
            }
        }
        if (!LimitFileSize(limit)) {
            ::_exit(3);
        }
        const QByteArray text = work().toUtf8();
        for (qsizetype at = 0; at < text.size();) {
            const ssize_t written =
                ::write(channel[1], text.constData() + at, static_cast<size_t>(text.size() - at));
            if (written <= 0) {
                ::_exit(4);
            }
            at += written;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    LimitedRun run;
    if (pid < 0) {
        ::close(channel[0]);
        return run;
    }
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    run.ran = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.text = QString::fromUtf8(text);
    return run;
}

}  // namespace orventa::testing
