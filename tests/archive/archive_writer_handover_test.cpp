// The archive's writer thread with SQLite files in temporary folders, and
// its queue handed on: what one writer left is written by the next, received
// frames are in the queue before the writer has them, and several programs
// of one user share one queue and pass the writing role on.

#include "archive/archive_writer.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <mutex>
#include <ostream>

#include "archive/archive_writer_helpers.h"

namespace orventa {
namespace {

using namespace archive_writer_tests;

// Frames a writer left in the queue when it ended while the database could
// not be reached are written by the next writer once it can.
TEST(ArchiveWriterTest, NextWriterWritesWhatTheLastOneQueued) {
    QTemporaryDir dir;
    // The archive's folder cannot be made while a file has its name.
    const QString blocker = dir.filePath(QStringLiteral("archives"));
    const QString path = blocker + QStringLiteral("/archive.sqlite");
    const QString queuePath = dir.filePath(QStringLiteral("archive-queue"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        ArchiveWriter writer(Sqlite(path), queuePath);
        writer.SetRetryDelays(20, 100);
        Said said(writer);
        ASSERT_EQ(writer.Start(), QString());
        writer.Add(LiveFrames(1, 3));
        ASSERT_TRUE(writer.WaitUntilSettled(10000));
        EXPECT_EQ(writer.Waiting(), 3);
        EXPECT_EQ(said.Problems().size(), 1);
        writer.Finish();
        EXPECT_EQ(said.Recovered(), QStringList());
    }
    EXPECT_EQ(QueuedLines(queuePath), 3);

    ASSERT_TRUE(QFile::remove(blocker));
    ArchiveWriter writer(Sqlite(path), queuePath);
    writer.SetRetryDelays(20, 100);
    Said said(writer);
    ASSERT_EQ(writer.Start(), QString());
    EXPECT_TRUE(WaitFor([&] { return writer.Waiting() == 0; }, 10000));
    EXPECT_EQ(writer.Written(), 3);
    writer.Add(QList<ArchiveFrame>{LiveFrame(1), LiveFrame(4)});
    ASSERT_TRUE(writer.WaitUntilSettled(10000));
    writer.Finish();
    EXPECT_EQ(Ask(path, kTimes), QStringLiteral("2026-06-21 12:00:01.250 2026-06-21 12:00:02.250 "
                                                "2026-06-21 12:00:03.250 2026-06-21 12:00:04.250"));
    EXPECT_EQ(Read(queuePath), QByteArray());
    EXPECT_EQ(said.Problems(), QStringList());
    EXPECT_EQ(said.Recovered(), QStringList());
}

// Received frames are in the queue when AddLive returns, long before the
// thread writes them: a crash right after loses none of them.
TEST(ArchiveWriterTest, LiveFramesAreInTheQueueBeforeAddLiveReturns) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    const QString queuePath = dir.filePath(QStringLiteral("archive-queue"));
    ArchiveWriter writer(Sqlite(path), queuePath);
    writer.SetStartDelays(60 * 1000, 0);  // the thread writes nothing meanwhile
    ASSERT_EQ(writer.Start(), QString());
    ASSERT_TRUE(writer.AddLive(LiveFrames(1, 2)));
    ASSERT_TRUE(writer.AddLive(LiveFrames(3, 1)));
    EXPECT_EQ(QueuedLines(queuePath), 3);
    EXPECT_EQ(writer.Waiting(), 3);

    // What a crash now would leave: the next program writes all three.
    ArchiveQueue afterACrash(queuePath);
    ASSERT_EQ(afterACrash.Open(), QString());
    EXPECT_EQ(afterACrash.Pending().size(), 3);
}

// Several programs of one user at once: each hands its frames over, one of
// them writes them all into the archive, and when it ends the next takes
// over, also from a program that was killed holding the role.
TEST(ArchiveWriterTest, WritersOfOneUserShareTheQueueAndTheRolePasses) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    const QString queuePath = dir.filePath(QStringLiteral("archive-queue"));

    auto first = std::make_unique<ArchiveWriter>(Sqlite(path), queuePath);
    first->SetStartDelays(0, 0);
    ASSERT_EQ(first->Start(), QString());
    ASSERT_TRUE(WaitFor([&] { return ArchiveQueue(queuePath).Journal().RoleHolder() != ""; }, 5000));
    ArchiveWriter second(Sqlite(path), queuePath);
    second.SetStartDelays(0, 0);
    QStringList secondHeard;
    std::mutex heardMutex;
    QObject::connect(&second, &ArchiveWriter::notice, [&](const QString& text) {
        const std::lock_guard lock(heardMutex);
        secondHeard << text;
    });
    ASSERT_EQ(second.Start(), QString());

    // The second's frames, live and imported, reach the archive through the
    // first; none is refused or skipped.
    ASSERT_TRUE(second.AddLive(LiveFrames(1, 2)));
    second.Add(LiveFrames(3, 1));
    ASSERT_TRUE(first->AddLive(LiveFrames(4, 1)));
    EXPECT_TRUE(WaitFor([&] { return Ask(path, kCountFrames) == QStringLiteral("4"); }, 10000))
        << Ask(path, kCountFrames).toStdString();
    EXPECT_EQ(second.Written(), 0);
    {
        const std::lock_guard lock(heardMutex);
        ASSERT_FALSE(secondHeard.isEmpty());
        EXPECT_TRUE(secondHeard.first().contains(queuePath)) << secondHeard.first().toStdString();
        EXPECT_TRUE(secondHeard.first().contains(QStringLiteral("process %1").arg(::getpid())))
            << secondHeard.first().toStdString();
    }

    // The first ends: the second writes its own frames from now on.
    first.reset();
    ASSERT_TRUE(second.AddLive(LiveFrames(5, 1)));
    EXPECT_TRUE(WaitFor([&] { return second.Written() == 1; }, 10000));
    EXPECT_EQ(Ask(path, kCountFrames), QStringLiteral("5"));
    second.Finish();
    EXPECT_EQ(Read(queuePath), QByteArray());

    // A program killed while it held the role keeps nobody off.
    const pid_t pid = ::fork();
    if (pid == 0) {
        SharedJournal journal(queuePath);
        if (journal.TryTakeRole()) {
            ::raise(SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ArchiveWriter third(Sqlite(path), queuePath);
    third.SetStartDelays(0, 0);
    ASSERT_EQ(third.Start(), QString());
    ASSERT_TRUE(third.AddLive(LiveFrames(6, 1)));
    EXPECT_TRUE(WaitFor([&] { return Ask(path, kCountFrames) == QStringLiteral("6"); }, 10000));
}

}  // namespace
}  // namespace orventa
