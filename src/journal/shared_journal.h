#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace orventa {

// A journal file (see journal_file.h) that several programs of one user use
// at once: the window, a headless logger, an import. Each of them appends
// its own lines; one of them at a time holds the journal's role (sends the
// frames, writes them into the archive) and reads what the others append.
//
// Every read and write happens under a short exclusive lock, an flock on
// PATH.lock, so that no program sees another's line half written and no
// rewrite drops a line appended meanwhile. The role is an flock on
// PATH.owner, held as long as the program wants it; the system lets go of
// both when a program ends, however it ends (a crash, kill -9), so the role
// passes to the next program that asks for it. Neither the journal nor its
// lock files are ever opened through a symbolic link.
class SharedJournal {
  public:
    explicit SharedJournal(QString path);
    ~SharedJournal();
    SharedJournal(const SharedJournal&) = delete;
    SharedJournal& operator=(const SharedJournal&) = delete;

    const QString& Path() const { return path_; }

    // The short lock, held for the life of the object. ReadNew, Append and
    // Rewrite are called only while one is held.
    class Lock {
      public:
        explicit Lock(SharedJournal& journal);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        // Empty, or why the lock could not be taken.
        const QString& Error() const { return error_; }

      private:
        int fd_ = -1;
        QString error_;
    };

    // The whole lines added since the last ReadNew, Append or Rewrite of
    // this object: all lines when the file is new to it or was replaced by
    // another program (restarted). A missing journal is created empty
    // (mode 0600), its folder with it. What follows the last line end is a
    // line cut short by a crash or a power loss: a copy of the file is kept
    // (cutCopy names it), and the line is cut off the file, so that the next
    // line appended starts a line of its own.
    struct NewLines {
        QByteArray lines;
        bool restarted = false;
        qsizetype cutBytes = 0;
        QString cutCopy;
    };
    // Empty, or why the journal could not be read.
    QString ReadNew(NewLines& out);

    // Appends whole lines with one write and one fdatasync, right after a
    // ReadNew under the same lock. On a failure the file is cut back to its
    // size before. Empty, or why.
    QString Append(const QByteArray& lines);

    // Replaces the journal whole and atomically (the old one stays on a
    // failure). Empty, or why.
    QString Rewrite(const QByteArray& journal);

    // Keeps a copy of the journal as it is now beside it, for inspection:
    // PATH.damaged-YYYYMMDDTHHMMSS (a number added when that exists).
    // Empty, or why; copyPath names the copy.
    QString KeepCopy(QString& copyPath) const;

    // Takes the role when no other program holds it; true when this object
    // holds it now. Never waits.
    bool TryTakeRole();
    bool HoldsRole() const { return ownerFd_ >= 0; }
    void ReleaseRole();
    // "process N", the program that holds the role as it wrote into
    // PATH.owner, or an empty text when that cannot be told.
    QString RoleHolder() const;
    // Why the role could not be asked for (not: that another holds it).
    const QString& RoleError() const { return roleError_; }

  private:
    QString path_;
    int ownerFd_ = -1;
    QString roleError_;
    bool known_ = false;  // dev_ and ino_ name the file read so far
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    qint64 offset_ = 0;  // bytes of it read or written by this object
};

}  // namespace orventa
