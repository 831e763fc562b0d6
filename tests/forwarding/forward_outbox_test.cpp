#include "forwarding/forward_outbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "printers.h"
#include "support/file_size_limit.h"
#include "support/files.h"

namespace orventa {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Four frames, their keys (printf 'TIMESTAMPBYTES' | sha256sum, first 32
// digits) and their journal lines (CRC-32 by Python's zlib.crc32).
const ForwardFrame kF1{QByteArray("\xC0\xFF\xEE", 3), QStringLiteral("2021-02-03T09:00:00.250Z")};
const ForwardFrame kF2{QByteArray("\x01\x02", 2), QStringLiteral("2021-02-03T09:00:10.500Z")};
const ForwardFrame kF3{QByteArray("\x00\xDB\xDC", 3), QStringLiteral("2021-02-03T09:00:20.750Z")};
const ForwardFrame kF4{QByteArray("\x7E", 1), QStringLiteral("2021-02-03T09:00:30.000Z")};
const QByteArray kKey1 = "9ee0ccf824ee20051b543426de35d414";
const QByteArray kKey2 = "086a1dbc260c99dedcc84eb4dc18c56a";
const QByteArray kQ1 =
    "Q 9ee0ccf824ee20051b543426de35d414 2021-02-03T09:00:00.250Z C0FFEE*F3FD165C\n";
const QByteArray kQ2 =
    "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00:10.500Z 0102*A67C2E67\n";
const QByteArray kQ3 =
    "Q 87a42e8e853f4d163b789b769986a5cd 2021-02-03T09:00:20.750Z 00DBDC*B9A606BA\n";
const QByteArray kQ4 = "Q acb87434909d6bf2d463a0dcca82722c 2021-02-03T09:00:30.000Z 7E*C92ADF99\n";
const QByteArray kD1 = "D 9ee0ccf824ee20051b543426de35d414*837056F8\n";
const QByteArray kD2 = "D 086a1dbc260c99dedcc84eb4dc18c56a*FA9FB58B\n";
const QByteArray kR1 = "R 9ee0ccf824ee20051b543426de35d414*7DCBA9EF\n";
const QByteArray kR1WithReason =
    "R 9ee0ccf824ee20051b543426de35d414 HTTP%20400:%20bad%20frame*6C2FE154\n";

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct stat Status(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return status;
}

QString Timestamps(const QList<ForwardFrame>& frames) {
    QStringList texts;
    for (const ForwardFrame& frame : frames) {
        texts << frame.timestamp;
    }
    return texts.join(u',');
}

class Outbox : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // An outbox read from the journal, as at a start of the program.
    ForwardOutbox Opened() const {
        ForwardOutbox outbox(path);
        EXPECT_EQ(outbox.Open(), QString());
        return outbox;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("forwarding/outbox.journal"));
};

TEST_F(Outbox, JournalHoldsOneCheckedLinePerEventAndIsTheUsersOnly) {
    ForwardOutbox outbox = Opened();
    EXPECT_THAT(outbox.Pending(), IsEmpty());

    EXPECT_EQ(outbox.Enqueue({kF1}), 1);
    EXPECT_TRUE(outbox.MarkRejected(kKey1, QStringLiteral("HTTP 400: bad frame")));

    EXPECT_EQ(Bytes(path), kQ1 + kR1WithReason);
    EXPECT_EQ(Status(path).st_mode & 0777, 0600u);
    EXPECT_EQ(outbox.Path(), path);
}

TEST_F(Outbox, PendingFramesComeBackInOrderAfterARestart) {
    {
        ForwardOutbox outbox = Opened();
        EXPECT_EQ(outbox.Enqueue({kF1, kF2}), 2);
        EXPECT_EQ(outbox.Enqueue({kF3}), 1);
        EXPECT_THAT(outbox.Pending(), ElementsAre(kF1, kF2, kF3));
    }
    const ForwardOutbox reopened = Opened();
    EXPECT_THAT(reopened.Pending(), ElementsAre(kF1, kF2, kF3));
    EXPECT_EQ(reopened.DeliveredCount(), 0);
    EXPECT_EQ(reopened.RejectedCount(), 0);
    EXPECT_EQ(Bytes(path), kQ1 + kQ2 + kQ3);
}

TEST_F(Outbox, AFrameThatLeftIsNeverQueuedAgainInThisRunOrTheNext) {
    {
        ForwardOutbox outbox = Opened();
        EXPECT_EQ(outbox.Enqueue({kF1, kF2, kF1}), 2);
        EXPECT_EQ(outbox.Enqueue({kF2}), 0);
        EXPECT_TRUE(outbox.MarkDelivered(kKey1));
        EXPECT_TRUE(outbox.MarkRejected(kKey2, QStringLiteral("HTTP 400")));
        EXPECT_EQ(outbox.Enqueue({kF1, kF2}), 0);
        EXPECT_THAT(outbox.Pending(), IsEmpty());
    }
    for (int run = 2; run <= 3; ++run) {
        SCOPED_TRACE(run);
        ForwardOutbox outbox = Opened();
        EXPECT_EQ(outbox.Enqueue({kF2, kF1, kF3}), run == 2 ? 1 : 0);
        EXPECT_THAT(outbox.Pending(), ElementsAre(kF3));
        EXPECT_EQ(outbox.DeliveredCount(), 1);
        EXPECT_EQ(outbox.RejectedCount(), 1);
    }
}

TEST_F(Outbox, AnyPendingFrameMayLeaveNotOnlyTheHead) {
    ForwardOutbox outbox = Opened();
    EXPECT_EQ(outbox.Enqueue({kF1, kF2, kF3}), 3);
    EXPECT_TRUE(outbox.MarkDelivered(kKey2));
    EXPECT_THAT(outbox.Pending(), ElementsAre(kF1, kF3));
    EXPECT_THAT(Opened().Pending(), ElementsAre(kF1, kF3));
}

TEST_F(Outbox, MarkingAKeyThatIsNotPendingChangesNothing) {
    ForwardOutbox outbox = Opened();
    EXPECT_EQ(outbox.Enqueue({kF1}), 1);
    EXPECT_TRUE(outbox.MarkDelivered(kKey1));
    const QByteArray before = Bytes(path);

    EXPECT_FALSE(outbox.MarkDelivered(kKey1));
    EXPECT_EQ(outbox.Error(), QStringLiteral("no pending frame has the key ") + QString(kKey1));
    EXPECT_FALSE(outbox.MarkRejected(kKey2, QStringLiteral("HTTP 400")));
    EXPECT_EQ(outbox.Error(), QStringLiteral("no pending frame has the key ") + QString(kKey2));
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(outbox.DeliveredCount(), 1);
    EXPECT_EQ(outbox.RejectedCount(), 0);
}

TEST_F(Outbox, FramesOfAnyTimestampAndBytesSurviveTheJournal) {
    const QList<ForwardFrame> odd = {
        {QByteArray("\n*\r \x00", 5), QStringLiteral("a b\nc*d")},
        {QByteArray(), QString()},
        {QByteArray(1, '\xFF'), QStringLiteral("\u00E4%20+ Q")},
    };
    EXPECT_EQ(Opened().Enqueue(odd), 3);
    EXPECT_EQ(Opened().Pending(), odd);
}

TEST_F(Outbox, AHandWrittenJournalIsReadAndCompactedToWhatStillCounts) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    Write(path, kQ1 + kQ2 + kQ3 + kD2 + kQ4 + kR1WithReason);

    const ForwardOutbox outbox = Opened();
    EXPECT_THAT(outbox.Pending(), ElementsAre(kF3, kF4));
    EXPECT_EQ(outbox.DeliveredCount(), 1);
    EXPECT_EQ(outbox.RejectedCount(), 1);
    EXPECT_EQ(outbox.Error(), QString());
    // Pending frames in order, then the keys of the frames that left.
    EXPECT_EQ(Bytes(path), kQ3 + kQ4 + kD2 + kR1);
    EXPECT_EQ(Status(path).st_mode & 0777, 0600u);

    // The memory of the frames that left survives the rewrite, and a
    // journal with nothing to drop is left as it is.
    const ino_t compacted = Status(path).st_ino;
    ForwardOutbox again = Opened();
    EXPECT_EQ(Status(path).st_ino, compacted);
    EXPECT_EQ(again.Enqueue({kF1, kF2, kF3, kF4}), 0);
    EXPECT_THAT(again.Pending(), ElementsAre(kF3, kF4));
    EXPECT_EQ(again.DeliveredCount(), 1);
    EXPECT_EQ(again.RejectedCount(), 1);
}

TEST_F(Outbox, AJournalCutShortInItsLastLineKeepsEveryEarlierLine) {
    struct Row {
        const char* name;
        QByteArray whole;  // its last line is the one cut
        QList<ForwardFrame> pending;
        qint64 delivered, rejected;
    };
    const Row table[] = {
        {"a queued frame", kQ1 + kQ2 + kD1 + kQ3, {kF2}, 1, 0},
        {"a delivery", kQ1 + kQ2 + kD2, {kF1, kF2}, 0, 0},
        {"a rejection", kQ1 + kR1WithReason, {kF1}, 0, 0},
    };
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    for (const Row& row : table) {
        const qsizetype lastLine = row.whole.lastIndexOf('\n', row.whole.size() - 2) + 1;
        for (qsizetype cut = lastLine; cut < row.whole.size(); ++cut) {
            SCOPED_TRACE(::testing::Message() << row.name << ", cut after " << cut << " bytes");
            Write(path, row.whole.first(cut));

            ForwardOutbox outbox = Opened();
            EXPECT_EQ(outbox.Pending(), row.pending);
            EXPECT_EQ(outbox.DeliveredCount(), row.delivered);
            EXPECT_EQ(outbox.RejectedCount(), row.rejected);

            // What is written next is a line of its own.
            EXPECT_EQ(outbox.Enqueue({kF4}), 1);
            EXPECT_EQ(Opened().Pending(), row.pending + QList<ForwardFrame>{kF4});
        }
    }
}

TEST_F(Outbox, ADamagedLineIsSkippedAndTheOthersAreRead) {
    struct Row {
        const char* name;
        QByteArray middle;  // between kQ1 and kQ3
        QList<ForwardFrame> pending;
        QByteArray compacted;
    };
    const QList<ForwardFrame> oneAndThree{kF1, kF3};
    const Row table[] = {
        {"a changed frame digit",
         "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00:10.500Z 0103*A67C2E67\n", oneAndThree,
         kQ1 + kQ3},
        {"a changed checksum digit",
         "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00:10.500Z 0102*A67C2E68\n", oneAndThree,
         kQ1 + kQ3},
        {"a lower-case checksum",
         "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00:10.500Z 0102*a67c2e67\n", oneAndThree,
         kQ1 + kQ3},
        {"no checksum", "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00:10.500Z 0102\n",
         oneAndThree, kQ1 + kQ3},
        {"a line end inside",
         "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00\n:10.500Z 0102*A67C2E67\n",
         oneAndThree, kQ1 + kQ3},
        {"a key that is not the frame's, checksum right",
         "Q 9ee0ccf824ee20051b543426de35d414 2021-02-03T09:00:10.500Z 0102*E7BB6794\n", oneAndThree,
         kQ1 + kQ3},
        {"a field too many, checksum right",
         "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00:10.500Z 0102 extra*AA6FCE9C\n",
         oneAndThree, kQ1 + kQ3},
        {"an unknown event, checksum right", "X 086a1dbc260c99dedcc84eb4dc18c56a*B2436701\n",
         oneAndThree, kQ1 + kQ3},
        {"noise", QByteArray("\x00\xFF*00000000 \r\n", 14), oneAndThree, kQ1 + kQ3},
        {"an empty line", "\n", oneAndThree, kQ1 + kQ3},
        {"a damaged delivery",
         kQ2 + "D 9ee0ccf824ee20051b543426de35d415*837056F8\n",
         {kF1, kF2, kF3},
         kQ1 + kQ2 + kQ3},
    };
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        Write(path, kQ1 + row.middle + kQ3);
        EXPECT_EQ(Opened().Pending(), row.pending);
        EXPECT_EQ(Bytes(path), row.compacted);
    }
}

TEST_F(Outbox, AFailedEnqueueQueuesNothingAndLeavesTheJournalWhole) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    Write(path, kQ1);
    const QString tooLarge =
        path + QStringLiteral(" could not be written: ") + testing::FileTooLargeText();
    // Room for nothing more, and for part of the first new line.
    for (const rlim_t room : {0, 20}) {
        SCOPED_TRACE(room);
        const testing::LimitedRun run =
            testing::RunUnderFileSizeLimit(static_cast<rlim_t>(kQ1.size()) + room, [this] {
                ForwardOutbox outbox(path);
                const QString opened = outbox.Open();
                const int queued = outbox.Enqueue({kF2, kF3});
                return opened + u'|' + QString::number(queued) + u'|' + outbox.Error() + u'|' +
                       Timestamps(outbox.Pending());
            });
        ASSERT_TRUE(run.ran);
        EXPECT_EQ(run.text, QStringLiteral("|-1|") + tooLarge + u'|' + kF1.timestamp);
        EXPECT_EQ(Bytes(path), kQ1);
    }
    ForwardOutbox outbox = Opened();
    EXPECT_THAT(outbox.Pending(), ElementsAre(kF1));
    EXPECT_EQ(outbox.Enqueue({kF2}), 1);
    EXPECT_EQ(Bytes(path), kQ1 + kQ2);
}

TEST_F(Outbox, AFailedMarkKeepsTheFramePendingSoItIsSentAgain) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    Write(path, kQ1 + kQ2);
    const testing::LimitedRun run =
        testing::RunUnderFileSizeLimit(static_cast<rlim_t>(kQ1.size() + kQ2.size() + 10), [this] {
            ForwardOutbox outbox(path);
            const QString opened = outbox.Open();
            const bool delivered = outbox.MarkDelivered(kKey1);
            QString text = opened + u'|' + QString::number(delivered) + u'|' + outbox.Error() +
                           u'|' + Timestamps(outbox.Pending());
            const bool rejected = outbox.MarkRejected(kKey1, QStringLiteral("HTTP 400"));
            return text + u'|' + QString::number(rejected) + u'|' + Timestamps(outbox.Pending());
        });
    ASSERT_TRUE(run.ran);
    const QString both = kF1.timestamp + u',' + kF2.timestamp;
    EXPECT_EQ(run.text, QStringLiteral("|0|") + path + QStringLiteral(" could not be written: ") +
                            testing::FileTooLargeText() + u'|' + both + QStringLiteral("|0|") +
                            both);
    EXPECT_EQ(Bytes(path), kQ1 + kQ2);
    const ForwardOutbox reopened = Opened();
    EXPECT_THAT(reopened.Pending(), ElementsAre(kF1, kF2));
    EXPECT_EQ(reopened.DeliveredCount(), 0);
}

TEST_F(Outbox, AJournalThatCannotBeMadeSaysWhyAndTakesNothing) {
    testing::WriteFile(dir, QStringLiteral("afile"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("afolder")));
    struct Row {
        QString path;
        QString problem;
    };
    const QString underAFile = dir.filePath(QStringLiteral("afile/sub/outbox.journal"));
    const QString aFolder = dir.filePath(QStringLiteral("afolder"));
    const Row table[] = {
        {underAFile,
         underAFile + QStringLiteral(" could not be created: its folder cannot be made")},
        {aFolder, aFolder + QStringLiteral(" could not be opened: ") +
                      QString::fromLocal8Bit(std::strerror(EISDIR))},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.path.toStdString());
        ForwardOutbox outbox(row.path);
        EXPECT_EQ(outbox.Open(), row.problem);
        EXPECT_EQ(outbox.Error(), row.problem);
        EXPECT_EQ(outbox.Enqueue({kF1}), -1);
        EXPECT_EQ(outbox.Error(), row.path + QStringLiteral(" is not open"));
        EXPECT_THAT(outbox.Pending(), IsEmpty());
    }
}

}  // namespace
}  // namespace orventa
