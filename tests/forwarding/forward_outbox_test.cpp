/*
 * Runs a ForwardOutbox against real journal files in a temporary folder and compares what it
 * reports with the exact bytes on disk. The constants give frames, keys and finished journal
 * lines, so a test can write a journal by hand or state what one must hold. Opening a second
 * outbox on the same path plays a restart or another program. Frames go in through Enqueue, show
 * up in Pending and leave it through a mark, while Compact shortens the journal. The later tests
 * cover damage, a full disk and paths that cannot be opened.
 */
#include "forwarding/forward_outbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <memory>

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
// The explicit length matters here: the bytes start with NUL, and read as a C string they would
// give an empty array.
const ForwardFrame kF3{QByteArray("\x00\xDB\xDC", 3), QStringLiteral("2021-02-03T09:00:20.750Z")};
const ForwardFrame kF4{QByteArray("\x7E", 1), QStringLiteral("2021-02-03T09:00:30.000Z")};
const QByteArray kKey1 = "9ee0ccf824ee20051b543426de35d414";
const QByteArray kKey2 = "086a1dbc260c99dedcc84eb4dc18c56a";
// The frame's bytes are written as hex digits, so no byte can put a space, star or newline into
// the line; the checksum follows the star.
const QByteArray kQ1 =
    "Q 9ee0ccf824ee20051b543426de35d414 2021-02-03T09:00:00.250Z C0FFEE*F3FD165C\n";
const QByteArray kQ2 =
    "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00:10.500Z 0102*A67C2E67\n";
const QByteArray kQ3 =
    "Q 87a42e8e853f4d163b789b769986a5cd 2021-02-03T09:00:20.750Z 00DBDC*B9A606BA\n";
const QByteArray kQ4 = "Q acb87434909d6bf2d463a0dcca82722c 2021-02-03T09:00:30.000Z 7E*C92ADF99\n";
const QByteArray kD2 = "D 086a1dbc260c99dedcc84eb4dc18c56a*FA9FB58B\n";
const QByteArray kR1WithReason =
    "R 9ee0ccf824ee20051b543426de35d414 HTTP%20400:%20bad%20frame*6C2FE154\n";
// The same events with a destination, as this version writes them.
const QString kA = QStringLiteral("http://a.example/api/");
const QString kB = QStringLiteral("http://b.example:8080/");
const QByteArray kD1A = "D 9ee0ccf824ee20051b543426de35d414 http://a.example/api/*5FC7903E\n";
const QByteArray kD2A = "D 086a1dbc260c99dedcc84eb4dc18c56a http://a.example/api/*39FA4DA9\n";
const QByteArray kD1B = "D 9ee0ccf824ee20051b543426de35d414 http://b.example:8080/*F4B84E20\n";
// Spaces part the fields, so those inside the reason are percent-encoded and the reason stays one
// field.
const QByteArray kR1A =
    "R 9ee0ccf824ee20051b543426de35d414 http://a.example/api/ HTTP%20400:%20bad%20frame*786CC5C2\n";
const QByteArray kU1A = "U 9ee0ccf824ee20051b543426de35d414 http://a.example/api/*4072B8D8\n";
// The line the outbox itself writes for F1 when damage leaves its delivery in doubt.
const QByteArray kUnknown1A =
    "R 9ee0ccf824ee20051b543426de35d414 http://a.example/api/ "
    "delivery%20unknown:%20the%20outbox%20was%20damaged*A7BCC961\n";

// A file that cannot be opened gives a text no journal holds, so a missing journal cannot pass for
// an empty one.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A failed ASSERT leaves this function, not the test that called it: the test runs on and is
// marked as failed.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// When stat fails, the failure is recorded and the zeroed struct returned, so mode and inode then
// read as 0.
struct stat Status(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return status;
}

// Gives the order of the frames as one text, for the lambda that can hand back a single string.
QString Timestamps(const QList<ForwardFrame>& frames) {
    QStringList texts;
    for (const ForwardFrame& frame : frames) {
        texts << frame.timestamp;
    }
    return texts.join(u',');
}

// Each test gets its own fixture object, and so its own folder and journal. path is built from
// dir, so dir must stay declared before it: members are initialised in the order of their
// declaration.
class Outbox : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // An outbox read from the journal, as at a start of the program (or as
    // another program that uses it at the same time).
    std::unique_ptr<ForwardOutbox> Opened(const QStringList& destinations = {kA}) const {
        // Sync answers with the problem as text, empty when there is none. Tests that expect a
        // problem build the ForwardOutbox themselves, since this helper would record a failure.
        auto outbox = std::make_unique<ForwardOutbox>(path, destinations);
        EXPECT_EQ(outbox->Sync(), QString());
        return outbox;
    }
    void WriteJournal(const QByteArray& bytes) const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        Write(path, bytes);
    }

    QTemporaryDir dir;
    // The fixture does not create the forwarding folder, so tests that start without WriteJournal
    // also show that the outbox makes it.
    const QString path = dir.filePath(QStringLiteral("forwarding/outbox.journal"));
};

TEST_F(Outbox, JournalHoldsOneCheckedLinePerEventAndIsTheUsersOnly) {
    const auto outbox = Opened();
    EXPECT_THAT(outbox->Pending(0), IsEmpty());

    EXPECT_EQ(outbox->Enqueue({kF1}).added, 1);
    EXPECT_TRUE(outbox->MarkRejected(kKey1, 0, QStringLiteral("HTTP 400: bad frame")));

    EXPECT_EQ(Bytes(path), kQ1 + kR1A);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(Status(path).st_mode & 0777, 0600u);
    EXPECT_EQ(outbox->Path(), path);
}

TEST_F(Outbox, PendingFramesComeBackInOrderAfterARestart) {
    {
        // The block destroys the first outbox before the second is opened, as a restart would.
        const auto outbox = Opened();
        EXPECT_EQ(outbox->Enqueue({kF1, kF2}).added, 2);
        EXPECT_EQ(outbox->Enqueue({kF3}).added, 1);
        EXPECT_THAT(outbox->Pending(0), ElementsAre(kF1, kF2, kF3));
    }
    const auto reopened = Opened();
    EXPECT_THAT(reopened->Pending(0), ElementsAre(kF1, kF2, kF3));
    EXPECT_EQ(reopened->DeliveredCount(0), 0);
    EXPECT_EQ(reopened->RejectedCount(0), 0);
    EXPECT_EQ(Bytes(path), kQ1 + kQ2 + kQ3);
}

TEST_F(Outbox, AFrameThatLeftIsNeverQueuedAgainInThisRunOrTheNext) {
    {
        const auto outbox = Opened();
        // F1 stands twice in one call: its first copy is added, its second already known, which
        // makes 2 added and 1 known.
        const EnqueueCounts first = outbox->Enqueue({kF1, kF2, kF1});
        EXPECT_EQ(first.added, 2);
        EXPECT_EQ(first.known, 1);
        EXPECT_EQ(outbox->Enqueue({kF2}).known, 1);
        EXPECT_TRUE(outbox->MarkDelivered(kKey1, 0));
        EXPECT_TRUE(outbox->MarkRejected(kKey2, 0, QStringLiteral("HTTP 400")));
        // Both frames are out of the queue but still remembered, so neither is added again.
        EXPECT_EQ(outbox->Enqueue({kF1, kF2}).added, 0);
        EXPECT_THAT(outbox->Pending(0), IsEmpty());
    }
    // Run 2 adds F3, the one frame the journal lacks; run 3 finds it there and adds nothing. The
    // counts stay at one delivery and one rejection instead of growing with each reading.
    for (int run = 2; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const auto outbox = Opened();
        EXPECT_EQ(outbox->Enqueue({kF2, kF1, kF3}).added, run == 2 ? 1 : 0);
        EXPECT_THAT(outbox->Pending(0), ElementsAre(kF3));
        EXPECT_EQ(outbox->DeliveredCount(0), 1);
        EXPECT_EQ(outbox->RejectedCount(0), 1);
    }
}

TEST_F(Outbox, AnyPendingFrameMayLeaveNotOnlyTheHead) {
    const auto outbox = Opened();
    EXPECT_EQ(outbox->Enqueue({kF1, kF2, kF3}).added, 3);
    EXPECT_TRUE(outbox->MarkDelivered(kKey2, 0));
    EXPECT_THAT(outbox->Pending(0), ElementsAre(kF1, kF3));
    // The first outbox is still open here, so the mark must be in the journal once MarkDelivered
    // returns, not first when the outbox is destroyed.
    EXPECT_THAT(Opened()->Pending(0), ElementsAre(kF1, kF3));
}

TEST_F(Outbox, MarkingAKeyNoFrameHasChangesNothing) {
    const auto outbox = Opened();
    EXPECT_EQ(outbox->Enqueue({kF1}).added, 1);
    // Taken before the refused marks, to show that they leave no line for a later start to read.
    const QByteArray before = Bytes(path);

    EXPECT_FALSE(outbox->MarkRejected(kKey2, 0, QStringLiteral("HTTP 400")));
    EXPECT_EQ(outbox->Error(), QStringLiteral("no frame has the key ") + QString(kKey2));
    EXPECT_FALSE(outbox->MarkDelivered(kKey1, 1));  // no such destination
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(outbox->DeliveredCount(0), 0);
    EXPECT_EQ(outbox->RejectedCount(0), 0);
    EXPECT_THAT(outbox->Pending(0), ElementsAre(kF1));
}

TEST_F(Outbox, FramesOfAnyTimestampAndBytesSurviveTheJournal) {
    // Space, newline, star and percent shape a journal line and appear here as data, next to NUL,
    // a byte that is not valid UTF-8 and an entirely empty frame. Unescaped, they would split a
    // line or decode to another frame.
    const QList<ForwardFrame> odd = {
        {QByteArray("\n*\r \x00", 5), QStringLiteral("a b\nc*d")},
        {QByteArray(), QString()},
        {QByteArray(1, '\xFF'), QStringLiteral("\u00E4%20+ Q")},
    };
    EXPECT_EQ(Opened()->Enqueue(odd).added, 3);
    EXPECT_EQ(Opened()->Pending(0), odd);
}

// Each destination has its own queue and memory; the bytes of a frame stay
// until every destination has it.
TEST_F(Outbox, EachDestinationHasItsOwnQueueAndMemory) {
    {
        // Positions in this list are the destination numbers used below: 0 is kA, 1 is kB.
        const auto outbox = Opened({kA, kB});
        EXPECT_EQ(outbox->Enqueue({kF1, kF2}).added, 2);
        EXPECT_TRUE(outbox->MarkDelivered(kKey1, 0));
        EXPECT_TRUE(outbox->MarkDelivered(kKey2, 0));
        EXPECT_TRUE(outbox->MarkDelivered(kKey1, 1));
        EXPECT_THAT(outbox->Pending(0), IsEmpty());
        EXPECT_THAT(outbox->Pending(1), ElementsAre(kF2));
        // F2 still waits for kB, so 1 frame is pending somewhere although queue 0 is empty.
        EXPECT_EQ(outbox->PendingAnywhere(), 1);
        EXPECT_EQ(Bytes(path), kQ1 + kQ2 + kD1A + kD2A + kD1B);
        // Five lines become four: the Q line of F1 goes, while F2 keeps its own because kB still
        // needs the bytes.
        EXPECT_EQ(outbox->Compact(), QString());
        // F1 went everywhere: only the memory of it stays.
        EXPECT_EQ(Bytes(path), kQ2 + kD2A + kD1A + kD1B);
    }
    const auto reopened = Opened({kA, kB});
    EXPECT_THAT(reopened->Pending(1), ElementsAre(kF2));
    // F1 has no Q line any more, yet it counts: its D lines alone give it a place in both totals.
    EXPECT_EQ(reopened->DeliveredCount(0), 2);
    EXPECT_EQ(reopened->DeliveredCount(1), 1);
    // A destination added later gets what is still in the outbox.
    const auto widened = Opened({kA, kB, QStringLiteral("http://c.example/")});
    EXPECT_THAT(widened->Pending(2), ElementsAre(kF2));
    // F1 is known from its D lines, so it is not queued again, not even for the destination that
    // never had it.
    EXPECT_EQ(widened->Enqueue({kF1}).known, 1);
}

// Lines of an earlier version carry no destination: they count for every
// one, so that no server gets a frame twice.
TEST_F(Outbox, AJournalOfAnEarlierVersionIsReadAndCompactedToWhatStillCounts) {
    WriteJournal(kQ1 + kQ2 + kQ3 + kD2 + kQ4 + kR1WithReason);

    const auto outbox = Opened({kA, kB});
    for (int destination : {0, 1}) {
        EXPECT_THAT(outbox->Pending(destination), ElementsAre(kF3, kF4));
        EXPECT_EQ(outbox->DeliveredCount(destination), 1);
        EXPECT_EQ(outbox->RejectedCount(destination), 1);
    }
    // One R line without a destination gives a rejection for each of the two destinations.
    EXPECT_EQ(outbox->Rejections().size(), 2);
    EXPECT_EQ(outbox->Rejections()[1].reason, QStringLiteral("HTTP 400: bad frame"));
    // The single D line covers both destinations, so the Q line of F2 is dropped and six lines
    // become five. The D and R lines keep their old form; no destination is written into them.
    EXPECT_EQ(outbox->Compact(), QString());
    // Pending and rejected frames in order, then what the destinations got
    // or rejected; a rejected frame keeps its bytes.
    EXPECT_EQ(Bytes(path), kQ1 + kQ3 + kQ4 + kD2 + kR1WithReason);
    EXPECT_EQ(Status(path).st_mode & 0777, 0600u);

    // Nothing left to drop: the journal stays as it is.
    const ino_t compacted = Status(path).st_ino;
    const auto again = Opened({kA, kB});
    EXPECT_EQ(again->Compact(), QString());
    EXPECT_EQ(Status(path).st_ino, compacted);
    EXPECT_EQ(again->Enqueue({kF1, kF2, kF3, kF4}).added, 0);
    EXPECT_THAT(again->Pending(0), ElementsAre(kF3, kF4));
}

// A rejected frame keeps its bytes, time, destination and the server's
// answer across restarts, and can be put back for sending.
TEST_F(Outbox, RejectedFramesSurviveARestartAndCanBePutBack) {
    {
        const auto outbox = Opened({kA, kB});
        EXPECT_EQ(outbox->Enqueue({kF1}).added, 1);
        // The destinations end differently, kA rejecting F1 and kB having it, so putting it back
        // must queue it for kA alone.
        EXPECT_TRUE(outbox->MarkRejected(kKey1, 0, QStringLiteral("HTTP 400: bad frame")));
        EXPECT_TRUE(outbox->MarkDelivered(kKey1, 1));
        // The Q line must outlive this step: no queue holds F1 now, but its bytes are needed to
        // send it again.
        EXPECT_EQ(outbox->Compact(), QString());
    }
    {
        const auto outbox = Opened({kA, kB});
        const QList<Rejection> rejections = outbox->Rejections();
        ASSERT_EQ(rejections.size(), 1);
        EXPECT_EQ(rejections[0].frame, kF1);
        EXPECT_EQ(rejections[0].destination, kA);
        EXPECT_EQ(rejections[0].reason, QStringLiteral("HTTP 400: bad frame"));
        EXPECT_THAT(outbox->Pending(0), IsEmpty());
        // Starts at a value no count can have, so the 0 expected below shows that the call has set
        // it.
        int withoutBytes = -1;
        EXPECT_EQ(outbox->PutBackRejected(&withoutBytes), 1);
        EXPECT_EQ(withoutBytes, 0);
        EXPECT_THAT(outbox->Pending(0), ElementsAre(kF1));
        EXPECT_THAT(outbox->Pending(1), IsEmpty());
        // Putting back is recorded as a U line at the end. A restart meets it after the R line,
        // and the later line decides that F1 is pending.
        EXPECT_TRUE(Bytes(path).endsWith(kU1A));
    }
    EXPECT_THAT(Opened({kA, kB})->Pending(0), ElementsAre(kF1));
}

// Two programs on one journal: each sees the frames of the other, and a
// frame is queued once whoever queues it.
TEST_F(Outbox, ProgramsSharingTheJournalSeeEachOthersLines) {
    const auto window = Opened();
    const auto logger = Opened();
    EXPECT_EQ(window->Enqueue({kF1}).added, 1);
    // logger has not synced since window queued F1, yet F1 counts as known: Enqueue takes in the
    // other program's lines before it decides what is new.
    const EnqueueCounts counts = logger->Enqueue({kF1, kF2});
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(counts.known, 1);
    EXPECT_EQ(window->Sync(), QString());
    EXPECT_THAT(window->Pending(0), ElementsAre(kF1, kF2));
    EXPECT_TRUE(window->MarkDelivered(kKey1, 0));
    EXPECT_EQ(window->Compact(), QString());  // the journal is replaced
    // Enqueue has to notice that the path now holds another file. Going on with the old one,
    // logger would write F3 where nobody reads it and miss the delivery of F1.
    EXPECT_EQ(logger->Enqueue({kF3}).added, 1);
    EXPECT_THAT(logger->Pending(0), ElementsAre(kF2, kF3));
    EXPECT_EQ(Bytes(path), kQ2 + kD1A + kQ3);
}

// Here the damage is an unfinished last entry, so the frames before it stay pending instead of
// being set aside. A cut delivery or rejection counts as not having happened: its frame is still
// pending.
TEST_F(Outbox, AJournalCutShortInItsLastLineKeepsEveryEarlierLineAndSetsNothingAside) {
    struct Row {
        const char* name;
        QByteArray whole;  // its last line is the one cut
        QList<ForwardFrame> pending;
        qint64 delivered;
    };
    const Row table[] = {
        {"a queued frame", kQ1 + kQ2 + kD1A + kQ3, {kF2}, 1},
        {"a delivery", kQ1 + kQ2 + kD2A, {kF1, kF2}, 0},
        {"a rejection", kQ1 + kR1A, {kF1}, 0},
    };
    for (const Row& row : table) {
        // The search starts at size - 2 to step over the final newline and finds the one before
        // it; + 1 gives the first byte of the last line.
        const qsizetype lastLine = row.whole.lastIndexOf('\n', row.whole.size() - 2) + 1;
        // At least one byte of the last line is kept and at least its newline is missing. The 76
        // bytes of kQ3 are cut after 1, 8, 15 and so on up to 71, which reaches key, time, hex
        // digits and checksum.
        for (qsizetype cut = lastLine + 1; cut < row.whole.size(); cut += 7) {
            SCOPED_TRACE(::testing::Message() << row.name << ", cut after " << cut << " bytes");
            WriteJournal(row.whole.first(cut));

            const auto outbox = Opened();
            EXPECT_EQ(outbox->Pending(0), row.pending);
            EXPECT_EQ(outbox->DeliveredCount(0), row.delivered);
            EXPECT_EQ(outbox->RejectedCount(0), 0);
            const QStringList notes = outbox->TakeNotes();
            ASSERT_EQ(notes.size(), 1);
            EXPECT_THAT(notes[0].toStdString(), ::testing::StartsWith(path.toStdString() +
                                                                      " ended in an entry cut short"));
            EXPECT_THAT(notes[0].toStdString(), ::testing::HasSubstr("a copy is kept as " +
                                                                     path.toStdString() + ".damaged-"));
            EXPECT_THAT(outbox->TakeNotes(), IsEmpty());  // said once

            // What is written next is a line of its own.
            EXPECT_EQ(outbox->Enqueue({kF4}).added, 1);
            // A second outbox reads the file: had the new line joined the cut rest, F4 would be
            // lost with it.
            EXPECT_EQ(Opened()->Pending(0), row.pending + QList<ForwardFrame>{kF4});
        }
    }
}

// A damaged line may have been the delivery of a frame queued before it:
// such frames are set aside, never sent twice; the others are read.
TEST_F(Outbox, DamageInTheMiddleSetsAsideTheFramesQueuedBeforeIt) {
    struct Row {
        const char* name;
        QByteArray journal;
        QList<ForwardFrame> pending;
        QList<ForwardFrame> setAside;
        // Counts damaged lines, not lost frames. The noise row has two newlines in its 15 bytes
        // and so counts 2.
        int damaged;
    };
    // The zeros also cover the newlines of kQ2 and kD1A, so kQ3 ends up on the same line. That is
    // 1 damaged entry, and F3 is lost with it; F1 is set aside, and F4, on the next line, stays
    // pending.
    const QByteArray zeroed(kQ2.size() + kD1A.size(), '\0');
    // The typical row puts a bad line between kQ1 and kQ3: F1 stands before it and is set aside,
    // F3 after it stays pending. A right checksum is not enough, as the key must also fit the
    // frame, and the event and number of fields must be known ones. In the last row nothing stands
    // before the damage, so nothing is set aside.
    const Row table[] = {
        {"a zeroed block over a queued frame and a delivery, and the next line's end",
         kQ1 + zeroed + kQ3 + kQ4, {kF4}, {kF1}, 1},
        {"a changed frame digit",
         kQ1 + "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00:10.500Z 0103*A67C2E67\n" + kQ3,
         {kF3}, {kF1}, 1},
        {"a lower-case checksum",
         kQ1 + "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00:10.500Z 0102*a67c2e67\n" + kQ3,
         {kF3}, {kF1}, 1},
        {"a key that is not the frame's, checksum right",
         kQ1 + "Q 9ee0ccf824ee20051b543426de35d414 2021-02-03T09:00:10.500Z 0102*E7BB6794\n" + kQ3,
         {kF3}, {kF1}, 1},
        {"a field too many, checksum right",
         kQ1 + "Q 086a1dbc260c99dedcc84eb4dc18c56a 2021-02-03T09:00:10.500Z 0102 extra*AA6FCE9C\n" +
             kQ3,
         {kF3}, {kF1}, 1},
        {"an unknown event, checksum right",
         kQ1 + "X 086a1dbc260c99dedcc84eb4dc18c56a*B2436701\n" + kQ3, {kF3}, {kF1}, 1},
        {"noise and an empty line", kQ1 + QByteArray("\x00\xFF*00000000 \r\n\n", 15) + kQ3, {kF3},
         {kF1}, 2},
        {"a damaged delivery", kQ1 + kQ2 + "D 9ee0ccf824ee20051b543426de35d415*837056F8\n" + kQ3,
         {kF3}, {kF1, kF2}, 1},
        {"damage before every frame", "\n" + kQ1 + kQ2, {kF1, kF2}, {}, 1},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        WriteJournal(row.journal);
        const auto outbox = Opened();
        EXPECT_EQ(outbox->Pending(0), row.pending);
        QList<ForwardFrame> setAside;
        for (const Rejection& rejection : outbox->Rejections()) {
            EXPECT_EQ(rejection.reason, QStringLiteral("delivery unknown: the outbox was damaged"));
            setAside << rejection.frame;
        }
        EXPECT_EQ(setAside, row.setAside);
        const QStringList notes = outbox->TakeNotes();
        ASSERT_EQ(notes.size(), 1);
        const std::string note = notes[0].toStdString();
        EXPECT_THAT(note, ::testing::StartsWith(path.toStdString() + " holds " +
                                                std::to_string(row.damaged) + " damaged entries"));
        EXPECT_THAT(note, ::testing::HasSubstr("a copy is kept as " + path.toStdString() +
                                               ".damaged-"));
        // The note speaks of setting aside exactly when a frame was; in the last row both sides
        // are false.
        EXPECT_EQ(note.find("set aside") != std::string::npos, !row.setAside.isEmpty());

        // The next start finds them set aside still, and no damage.
        EXPECT_EQ(outbox->Compact(), QString());
        const auto reopened = Opened();
        EXPECT_EQ(reopened->Pending(0), row.pending);
        EXPECT_EQ(reopened->RejectedCount(0), row.setAside.size());
        EXPECT_THAT(reopened->TakeNotes(), IsEmpty());
        // Also removes the damaged copies kept beside the journal. WriteJournal makes the folders
        // again for the next row.
        QDir(dir.path()).removeRecursively();
    }
    WriteJournal(kQ1 + "\n" + kQ2);
    // Sync alone leaves the damaged line in place and adds an R line for F1, so the frame stays
    // set aside even if the program ends before it compacts.
    Opened();
    EXPECT_EQ(Bytes(path), kQ1 + "\n" + kQ2 + kUnknown1A);
}

TEST_F(Outbox, AJournalThatIsASymbolicLinkIsNeverOpened) {
    WriteJournal(kQ1);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(path, link));
    ForwardOutbox outbox(link, {kA});
    EXPECT_EQ(outbox.Sync(),
              link + QStringLiteral(" is a symbolic link, and a journal is never opened through one"));
    // The frame is taken into memory, while the link's target keeps its one line.
    EXPECT_EQ(outbox.Enqueue({kF2}).inMemory, 1);
    EXPECT_EQ(outbox.Error(), link + QStringLiteral(" is a symbolic link, and a journal is never "
                                                    "opened through one"));
    EXPECT_EQ(Bytes(path), kQ1);
}

// A full disk: the frames and notes the journal cannot take are kept in
// memory, in effect at once, and written as soon as it can take them.
TEST_F(Outbox, LinesTheJournalCannotTakeAreKeptAndWrittenLater) {
    WriteJournal(kQ1);
    // The run starts without a limit so that the first Sync works normally; the lambda then
    // tightens and loosens it and gathers its findings in one text.
    const testing::LimitedRun run = testing::RunUnderFileSizeLimit(RLIM_INFINITY, [this] {
        ForwardOutbox outbox(path, {kA});
        QString text = outbox.Sync();
        // kQ1 has 76 bytes, so the file may grow to 96, too few for the 74 bytes of kQ2. The hard
        // limit stays at infinity, since a process without privileges could not raise it again.
        const rlimit tight{static_cast<rlim_t>(kQ1.size() + 20), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &tight);
        const EnqueueCounts counts = outbox.Enqueue({kF2, kF3});
        text += QStringLiteral("|%1 %2 %3|").arg(counts.added).arg(counts.inMemory).arg(counts.dropped);
        text += outbox.Error() + u'|';
        const bool delivered = outbox.MarkDelivered(kKey2, 0);  // taken at once all the same
        text += QString::number(delivered) + u'|' + Timestamps(outbox.Pending(0)) + u'|' +
                QString::number(outbox.UnwrittenFrames()) + u'|';
        const rlimit loose{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &loose);
        // Writes the three waiting lines in the order they arose and clears the error.
        text += outbox.Sync() + u'|';
        text += QString::number(outbox.UnwrittenLines()) + u'|' + outbox.Error();
        return text;
    });
    ASSERT_TRUE(run.ran);
    // The 0 after the error is MarkDelivered returning false because its line could not be
    // written, although F2 has already left Pending. The 2 still counts F2 among the unwritten
    // frames.
    EXPECT_EQ(run.text, QStringLiteral("|0 2 0|") + path + QStringLiteral(" could not be written: ") +
                            testing::FileTooLargeText() + QStringLiteral("|0|") + kF1.timestamp +
                            u',' + kF3.timestamp + QStringLiteral("|2||0|"));
    // A failed write may put down part of a line; the exact bytes show that none of it stays.
    EXPECT_EQ(Bytes(path), kQ1 + kQ2 + kQ3 + kD2A);
}

// Past the bound of frames kept in memory, frames are dropped and counted.
TEST_F(Outbox, FramesBeyondTheMemoryBoundAreDroppedAndCounted) {
    WriteJournal(kQ1);
    // The limit equals the size of the journal, so not one more byte fits.
    const testing::LimitedRun run =
        testing::RunUnderFileSizeLimit(static_cast<rlim_t>(kQ1.size()), [this] {
            ForwardOutbox outbox(path, {kA});
            QString text = outbox.Sync();
            QList<ForwardFrame> many;
            for (int i = 0; i < ForwardOutbox::kMemoryBound + 5; ++i) {
                // The number as bytes gives each frame its own key although the time is the same;
                // equal frames would count as known and never reach the bound.
                many.append({QByteArray::number(i), kF1.timestamp});
            }
            const EnqueueCounts first = outbox.Enqueue(many.first(ForwardOutbox::kMemoryBound - 1));
            // One place is left after the first call. Of these 6 frames one takes it and 5 are
            // dropped, so the bound holds across calls.
            const EnqueueCounts second = outbox.Enqueue(many.sliced(ForwardOutbox::kMemoryBound - 1));
            return text + QStringLiteral("%1 %2|%3 %4|%5|%6")
                              .arg(first.inMemory)
                              .arg(first.dropped)
                              .arg(second.inMemory)
                              .arg(second.dropped)
                              .arg(outbox.Dropped())
                              .arg(outbox.PendingCount(0));
        });
    ASSERT_TRUE(run.ran);
    // The 10001 pending frames are the 10000 in memory and F1 from the journal, which does not
    // count against the bound.
    EXPECT_EQ(run.text, QStringLiteral("9999 0|1 5|5|10001"));
    EXPECT_EQ(Bytes(path), kQ1);
}

TEST_F(Outbox, AJournalThatCannotBeMadeSaysWhyAndTakesNothing) {
    testing::WriteFile(dir, QStringLiteral("afile"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("afolder")));
    struct Row {
        QString path;
        QString problem;
    };
    // A part of this path is a plain file, so opening fails at the lock file, before the journal
    // itself.
    const QString underAFile = dir.filePath(QStringLiteral("afile/sub/outbox.journal"));
    // Here the lock file beside the folder can be opened, and the failure comes one step later,
    // when the folder is opened as the journal.
    const QString aFolder = dir.filePath(QStringLiteral("afolder"));
    const Row table[] = {
        {underAFile, underAFile + QStringLiteral(".lock could not be opened: ") +
                         QString::fromLocal8Bit(std::strerror(ENOTDIR))},
        {aFolder, aFolder + QStringLiteral(" could not be opened: ") +
                      QString::fromLocal8Bit(std::strerror(EISDIR))},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.path.toStdString());
        ForwardOutbox outbox(row.path, {kA});
        EXPECT_EQ(outbox.Sync(), row.problem);
        const EnqueueCounts counts = outbox.Enqueue({kF1});
        EXPECT_EQ(counts.added, 0);
        EXPECT_EQ(counts.inMemory, 1);  // kept, though no journal may ever take it
        // Enqueue returns counts and no text, so the reason has to be asked from Error.
        EXPECT_EQ(outbox.Error(), row.problem);
    }
}

}  // namespace
}  // namespace orventa
