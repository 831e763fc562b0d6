// A journal that several programs use at once: each sees the others'
// lines, a replaced file is read from its start, a cut last line goes (a
// copy stays), no symbolic link is followed, and the role passes on when
// its holder lets go. Two SharedJournal objects stand for two programs: the
// locks are taken on files opened apart, as two processes would.

#include "journal/shared_journal.h"

#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/qt_printers.h"

namespace orventa {
namespace {

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// Reads under the lock: the new lines, "+" before them when read from the
// start.
QByteArray ReadNew(SharedJournal& journal) {
    const SharedJournal::Lock lock(journal);
    EXPECT_EQ(lock.Error(), QString());
    SharedJournal::NewLines read;
    EXPECT_EQ(journal.ReadNew(read), QString());
    return (read.restarted ? "+" : "") + read.lines;
}

QString Append(SharedJournal& journal, const QByteArray& lines) {
    const SharedJournal::Lock lock(journal);
    SharedJournal::NewLines read;
    if (QString reason = journal.ReadNew(read); !reason.isEmpty()) {
        return reason;
    }
    return journal.Append(lines);
}

TEST(SharedJournalTest, EachProgramReadsWhatTheOthersAppended) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new/folder/journal"));
    SharedJournal window(path);
    SharedJournal logger(path);

    EXPECT_EQ(ReadNew(window), "+");  // created empty, with its folder
    EXPECT_EQ(Append(window, "a1\n"), QString());
    EXPECT_EQ(Append(logger, "b1\nb2\n"), QString());
    EXPECT_EQ(Append(window, "a2\n"), QString());
    EXPECT_EQ(Read(path), "a1\nb1\nb2\na2\n");

    // Each sees only what it has not read or written itself.
    EXPECT_EQ(ReadNew(logger), "a2\n");
    EXPECT_EQ(ReadNew(window), "");
    EXPECT_EQ(ReadNew(logger), "");

    // A rewrite by one is a new file to the other, read from its start.
    {
        const SharedJournal::Lock lock(window);
        SharedJournal::NewLines read;
        ASSERT_EQ(window.ReadNew(read), QString());
        ASSERT_EQ(window.Rewrite("kept\n"), QString());
    }
    EXPECT_EQ(ReadNew(window), "");
    EXPECT_EQ(ReadNew(logger), "+kept\n");
    EXPECT_EQ(Append(logger, "b3\n"), QString());
    EXPECT_EQ(ReadNew(window), "b3\n");
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

// An append that does not follow a reading of the other's lines is refused,
// so that nobody acts on a journal it does not know.
TEST(SharedJournalTest, AppendWithoutReadingTheOthersLinesIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal"));
    SharedJournal first(path);
    SharedJournal second(path);
    ASSERT_EQ(Append(first, "1\n"), QString());
    ASSERT_EQ(Append(second, "2\n"), QString());
    const SharedJournal::Lock lock(first);
    const QString reason = first.Append("3\n");
    EXPECT_TRUE(reason.contains(QStringLiteral("changed since it was read"))) << reason.toStdString();
    EXPECT_EQ(Read(path), "1\n2\n");
}

// A line cut short by a power loss is cut off, after a copy of the whole
// file was kept beside it.
TEST(SharedJournalTest, CutLastLineGoesAndACopyStays) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal"));
    Write(path, "whole\ncut sh");
    SharedJournal journal(path);
    const SharedJournal::Lock lock(journal);
    SharedJournal::NewLines read;
    ASSERT_EQ(journal.ReadNew(read), QString());
    EXPECT_EQ(read.lines, "whole\n");
    EXPECT_EQ(read.cutBytes, 6);
    EXPECT_EQ(Read(path), "whole\n");
    ASSERT_FALSE(read.cutCopy.isEmpty());
    EXPECT_TRUE(read.cutCopy.startsWith(path + QStringLiteral(".damaged-"))) << read.cutCopy.toStdString();
    EXPECT_EQ(Read(read.cutCopy), "whole\ncut sh");
    EXPECT_EQ(journal.Append("next\n"), QString());
    EXPECT_EQ(Read(path), "whole\nnext\n");

    // A second copy in the same second gets a name of its own.
    QString again;
    ASSERT_EQ(journal.KeepCopy(again), QString());
    EXPECT_NE(again, read.cutCopy);
    EXPECT_EQ(Read(again), "whole\nnext\n");
}

// A link planted where the journal or its lock file would be is not
// followed: its target stays untouched, and the reason names the link.
TEST(SharedJournalTest, SymbolicLinksAreNeverFollowed) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    Write(target, "precious\n");
    for (const QString& suffix : {QString(), QStringLiteral(".lock")}) {
        SCOPED_TRACE(suffix.toStdString());
        const QString path = dir.filePath(QStringLiteral("journal%1").arg(suffix.size()));
        ASSERT_TRUE(QFile::link(target, path + suffix));
        SharedJournal journal(path);
        const SharedJournal::Lock lock(journal);
        SharedJournal::NewLines read;
        const QString reason =
            lock.Error().isEmpty() ? journal.ReadNew(read) : lock.Error();
        EXPECT_TRUE(reason.contains(QStringLiteral("is a symbolic link"))) << reason.toStdString();
        EXPECT_EQ(read.lines, QByteArray());
        if (suffix.isEmpty()) {
            EXPECT_NE(journal.Rewrite("lost\n"), QString());
        }
        EXPECT_EQ(Read(target), "precious\n");
    }
}

// One holds the role; the other gets it once the first lets go, and knows
// meanwhile who holds it.
TEST(SharedJournalTest, TheRolePassesWhenItsHolderLetsGo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal"));
    auto first = std::make_unique<SharedJournal>(path);
    SharedJournal second(path);
    EXPECT_TRUE(first->TryTakeRole());
    EXPECT_TRUE(first->TryTakeRole());  // held already
    EXPECT_FALSE(second.TryTakeRole());
    EXPECT_EQ(second.RoleError(), QString());
    EXPECT_TRUE(second.RoleHolder().contains(
        QStringLiteral("process %1").arg(QCoreApplication::applicationPid())))
        << second.RoleHolder().toStdString();
    first.reset();  // as a program that ends, however it ends
    EXPECT_TRUE(second.TryTakeRole());
    EXPECT_TRUE(second.HoldsRole());
}

}  // namespace
}  // namespace orventa
