// The journal of frames that wait for the archive: what it keeps across a
// restart, what it drops once archived, and what a cut or damaged line or a
// full file system leave of it.

#include "archive/archive_queue.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "journal/journal_file.h"
#include "support/file_size_limit.h"
#include "support/frames.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

// A frame in one line of text, every field of it, for comparing lists.
QString Shown(const ArchiveFrame& frame) {
    return QStringLiteral("%1 | %2 | %3 | [%4] | %5")
        .arg(frame.rxTime, frame.wholeSecond ? QStringLiteral("second") : QStringLiteral("ms"),
             frame.source, frame.station, QString::fromLatin1(frame.bytes.toHex()));
}

QStringList Shown(const QList<ArchiveFrame>& frames) {
    QStringList shown;
    for (const ArchiveFrame& frame : frames) {
        shown << Shown(frame);
    }
    return shown;
}

QByteArray Beacon(std::uint32_t count) {
    return testing::ToBytes(testing::KnownBeacon(count));
}

// Frames that differ in every field, with bytes the KISS framing would
// escape, a zero byte, and stations that need encoding.
QList<ArchiveFrame> MixedFrames() {
    return {
        {QByteArray("\x82\xa0\xc0\xdb\x00\xff\n", 7), QStringLiteral("2026-06-21 00:02:17.350"),
         false, QStringLiteral("kiss"), QString()},
        {Beacon(1), QStringLiteral("2026-06-21 23:57:17.000"), true, QStringLiteral("satnogs"),
         QStringLiteral("OK1 Ground 50% @Brno")},
        {Beacon(2), QStringLiteral("2026-06-21 10:00:00.001"), false, QStringLiteral("live"),
         QStringLiteral("Zürich *roof* %20")},
        {QByteArray(1, '\x01'), QStringLiteral("2026-06-22 00:00:00.999"), false,
         QStringLiteral("live"), QStringLiteral("@")},
    };
}

// Frames told apart by their time only.
QList<ArchiveFrame> Numbered(int first, int count) {
    QList<ArchiveFrame> frames;
    for (int i = first; i < first + count; ++i) {
        frames.append({Beacon(static_cast<std::uint32_t>(i)),
                       QStringLiteral("2026-06-21 12:00:%1.000").arg(i, 2, 10, QLatin1Char('0')),
                       false, QStringLiteral("live"), QStringLiteral("station")});
    }
    return frames;
}

QByteArray Read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

QStringList Reopened(const QString& path) {
    ArchiveQueue queue(path);
    EXPECT_EQ(queue.Open(), QString());
    return Shown(queue.Pending());
}

TEST(ArchiveQueueTest, FramesSurviveAReopenWithEveryField) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new/folder/archive-queue"));
    const QList<ArchiveFrame> frames = MixedFrames();
    {
        ArchiveQueue queue(path);
        ASSERT_EQ(queue.Open(), QString());
        EXPECT_TRUE(queue.Pending().isEmpty());
        ASSERT_EQ(queue.Append(frames.first(1)), QString());
        ASSERT_EQ(queue.Append(frames.sliced(1)), QString());
        EXPECT_EQ(Shown(queue.Pending()), Shown(frames));
    }
    EXPECT_EQ(Reopened(path), Shown(frames));
}

// The lines as the journal's header describes them, written by hand (the
// CRC-32 of the text before "*", as zlib computes it), so that a queue left
// by an earlier version of the program is read by a later one.
TEST(ArchiveQueueTest, LinesHaveTheirDocumentedForm) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive-queue"));
    const ArchiveFrame frame{QByteArray("\x82\xa0\xc0\xdb\x00", 5),
                             QStringLiteral("2026-06-21 00:02:17.350"), false,
                             QStringLiteral("kiss"), QString()};
    ArchiveQueue queue(path);
    ASSERT_EQ(queue.Open(), QString());
    ASSERT_EQ(queue.Append({frame, frame, frame}), QString());
    ASSERT_EQ(queue.Archived(2), QString());
    // The frames numbered from 1; "W 2": the first two were archived.
    const QByteArray line1 = "F 1 2026-06-21%2000:02:17.350 0 kiss @ 82A0C0DB00*27E426E6\n";
    const QByteArray line2 = "F 2 2026-06-21%2000:02:17.350 0 kiss @ 82A0C0DB00*9C6F3B49\n";
    const QByteArray line3 = "F 3 2026-06-21%2000:02:17.350 0 kiss @ 82A0C0DB00*F516302C\n";
    EXPECT_EQ(Read(path), line1 + line2 + line3 + "W 2*CBE19405\n");

    // And a journal written by hand is read.
    const QString handWritten = dir.filePath(QStringLiteral("by-hand"));
    Write(handWritten, line1 + "W 1*52E8C5BF\n" + line2);
    EXPECT_EQ(Reopened(handWritten), QStringList{Shown(frame)});

    // A damaged line of a frame takes no other frame's place: "W 2" still
    // means frames 1 and 2, so frame 3 waits.
    QByteArray damaged = line2;
    damaged[4] = 'X';
    Write(handWritten, line1 + damaged + line3 + "W 2*CBE19405\n");
    EXPECT_EQ(Reopened(handWritten), QStringList{Shown(frame)});

    // Numbers that do not rise are no lines of this queue: after frame 3,
    // frame 2 is passed over, so that a note of frame 3 can take no other.
    Write(handWritten, line3 + line2);
    ArchiveQueue mixed(handWritten);
    ASSERT_EQ(mixed.Open(), QString());
    ASSERT_EQ(mixed.Pending().size(), 1);
    ASSERT_EQ(mixed.Append({frame}), QString());
    ASSERT_EQ(mixed.Archived(1), QString());
    EXPECT_EQ(Reopened(handWritten), QStringList{Shown(frame)});
}

// Archived(n) drops the oldest n, also as the next start sees it; once all
// are archived the journal is empty again.
TEST(ArchiveQueueTest, ArchivedFramesAreGoneAcrossAReopen) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive-queue"));
    const QList<ArchiveFrame> frames = Numbered(1, 5);
    {
        ArchiveQueue queue(path);
        ASSERT_EQ(queue.Open(), QString());
        ASSERT_EQ(queue.Append(frames), QString());
        ASSERT_EQ(queue.Archived(2), QString());
        EXPECT_EQ(Shown(queue.Pending()), Shown(frames.sliced(2)));
    }
    EXPECT_EQ(Reopened(path), Shown(frames.sliced(2)));
    {
        ArchiveQueue queue(path);
        ASSERT_EQ(queue.Open(), QString());
        ASSERT_EQ(queue.Archived(1), QString());
        ASSERT_EQ(queue.Append(Numbered(6, 1)), QString());
    }
    EXPECT_EQ(Reopened(path), Shown(frames.sliced(3) + Numbered(6, 1)));
    {
        ArchiveQueue queue(path);
        ASSERT_EQ(queue.Open(), QString());
        ASSERT_EQ(queue.Archived(3), QString());
        EXPECT_TRUE(queue.Pending().isEmpty());
    }
    EXPECT_EQ(Read(path), QByteArray());
    EXPECT_EQ(Reopened(path), QStringList());
}

// A journal whose notes of archived frames cover all of its frames (a
// program that ended before it could empty it) is emptied when read.
TEST(ArchiveQueueTest, JournalOfArchivedFramesIsEmptiedWhenOpened) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive-queue"));
    {
        ArchiveQueue queue(path);
        ASSERT_EQ(queue.Open(), QString());
        ASSERT_EQ(queue.Append(Numbered(1, 2)), QString());
        ASSERT_EQ(queue.Archived(1), QString());
    }
    // A note that the frames up to the second were archived, as a program
    // that ended before it could empty the journal leaves it: both are.
    const QByteArray journal = Read(path);
    const QByteArray lastLine = journal.sliced(journal.lastIndexOf('\n', journal.size() - 2) + 1);
    ASSERT_TRUE(lastLine.startsWith("W 1*")) << lastLine.toStdString();
    Write(path, journal + "W 2*CBE19405\n");

    ArchiveQueue queue(path);
    ASSERT_EQ(queue.Open(), QString());
    EXPECT_TRUE(queue.Pending().isEmpty());
    EXPECT_EQ(Read(path), QByteArray());
}

// A power loss may cut the last line; a bad sector may damage any. Such
// lines are skipped, the others survive, and the next line appended starts
// a line of its own.
TEST(ArchiveQueueTest, CutAndDamagedLinesAreSkipped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive-queue"));
    const QList<ArchiveFrame> frames = Numbered(1, 4);
    {
        ArchiveQueue queue(path);
        ASSERT_EQ(queue.Open(), QString());
        for (const ArchiveFrame& frame : frames) {
            ASSERT_EQ(queue.Append({frame}), QString());
        }
    }
    QList<QByteArray> lines = Read(path).split('\n');
    ASSERT_EQ(lines.size(), 5);  // four lines and what follows the last line end
    // One hex digit in the middle of the second frame's bytes changed: the
    // line still has the form of a frame line, only its check tells.
    QByteArray& damaged = lines[1];
    const qsizetype middle = damaged.size() / 2;
    damaged[middle] = damaged[middle] == '0' ? '1' : '0';
    // The fourth line cut in the middle of its hex digits.
    QByteArray& cut = lines[3];
    cut.truncate(cut.size() / 2);
    lines.removeLast();
    Write(path, lines.join('\n'));

    const QStringList survivors{Shown(frames[0]), Shown(frames[2])};
    {
        ArchiveQueue queue(path);
        ASSERT_EQ(queue.Open(), QString());
        EXPECT_EQ(Shown(queue.Pending()), survivors);
        ASSERT_EQ(queue.Append(Numbered(5, 1)), QString());
    }
    EXPECT_EQ(Reopened(path), survivors + QStringList{Shown(Numbered(5, 1).first())});
}

// A write that does not fit leaves the journal as it was, and says why.
TEST(ArchiveQueueTest, AppendThatDoesNotFitLeavesTheJournalAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive-queue"));
    const QList<ArchiveFrame> kept = Numbered(1, 2);
    {
        ArchiveQueue queue(path);
        ASSERT_EQ(queue.Open(), QString());
        ASSERT_EQ(queue.Append(kept), QString());
    }
    const QByteArray before = Read(path);
    // Room for part of the first new line only: the write starts, then fails.
    const testing::LimitedRun run =
        testing::RunUnderFileSizeLimit(static_cast<rlim_t>(before.size() + 100), [&] {
            ArchiveQueue queue(path);
            if (const QString reason = queue.Open(); !reason.isEmpty()) {
                return QStringLiteral("open: ") + reason;
            }
            const QString reason = queue.Append(Numbered(3, 3));
            return QStringLiteral("%1 pending after: %2").arg(queue.Pending().size()).arg(reason);
        });
    ASSERT_TRUE(run.ran);
    EXPECT_TRUE(run.text.startsWith(QStringLiteral("2 pending after: "))) << run.text.toStdString();
    EXPECT_TRUE(run.text.contains(path)) << run.text.toStdString();
    EXPECT_TRUE(run.text.contains(testing::FileTooLargeText())) << run.text.toStdString();
    EXPECT_EQ(Read(path), before);
    EXPECT_EQ(Reopened(path), Shown(kept));
}

// Damage is said once, with the count, the file and a copy kept for
// inspection; a number beyond the largest a queue gives is damage too, not
// arithmetic that overflows.
TEST(ArchiveQueueTest, DamageIsSaidOnceWithACopyKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive-queue"));
    const QByteArray line1 = "F 1 2026-06-21%2000:02:17.350 0 kiss @ 82A0C0DB00*27E426E6\n";
    // Lines whose checks hold but whose numbers are out of range: the
    // largest signed 64-bit number, and one above what a queue ever numbers.
    const QByteArray huge = JournalLine("F 9223372036854775807 2026-06-21%2000:02:17.350 0 kiss @ 82A0");
    const QByteArray beyond = JournalLine("W 1000000000000001");
    const QByteArray zeroed(64, '\0');
    const QByteArray journal = line1 + huge + zeroed + "\n" + beyond;
    Write(path, journal + "F 2 2026-06-21%20");  // and a last line cut short

    ArchiveQueue queue(path);
    ASSERT_EQ(queue.Open(), QString());
    ASSERT_EQ(queue.Pending().size(), 1);
    EXPECT_EQ(queue.Pending()[0].rxTime, QStringLiteral("2026-06-21 00:02:17.350"));
    const QString report = queue.TakeDamageReport();
    EXPECT_TRUE(report.contains(QStringLiteral("3 damaged entries"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("cut short (17 bytes)"))) << report.toStdString();
    EXPECT_TRUE(report.contains(path)) << report.toStdString();
    const qsizetype copyAt = report.indexOf(QStringLiteral("a copy is kept in "));
    ASSERT_GE(copyAt, 0) << report.toStdString();
    const QString copy = report.sliced(copyAt + 18);
    EXPECT_TRUE(Read(copy).startsWith(journal)) << copy.toStdString();
    EXPECT_EQ(queue.TakeDamageReport(), QString());  // said once

    // The numbers go on from the last good one.
    ASSERT_EQ(queue.Append(Numbered(1, 1)), QString());
    EXPECT_TRUE(Read(path).endsWith(JournalLine(
        "F 2 2026-06-21%2012:00:01.000 0 live @station " + Beacon(1).toHex().toUpper())));
}

// A queue planted as a link elsewhere is not opened.
TEST(ArchiveQueueTest, SymbolicLinkIsNotOpened) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    Write(target, "keep\n");
    const QString path = dir.filePath(QStringLiteral("archive-queue"));
    ASSERT_TRUE(QFile::link(target, path));
    ArchiveQueue queue(path);
    const QString reason = queue.Open();
    EXPECT_TRUE(reason.contains(QStringLiteral("symbolic link"))) << reason.toStdString();
    EXPECT_NE(queue.Append(Numbered(1, 1)), QString());
    EXPECT_EQ(Read(target), "keep\n");
}

}  // namespace
}  // namespace orventa
