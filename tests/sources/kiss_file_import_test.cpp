/*
 * Imports KISS logs built from known beacons and checks what reaches the store, the debug text,
 * the chart and the labels. A timestamp frame sets the store's CurrentRxTime, and each beacon
 * after it is added to the next slot under that time. When a file has been read, the end steps
 * select channel 0 and show the first record, even if the file gave no beacon or could not be
 * opened. Records add up from file to file until PrepareImport starts again from slot 1, so tests
 * that loop over cases call Fresh before each one. The last tests cover importing several files
 * and the order in which they are sorted.
 */
#include "sources/kiss_file_import.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "decoding/beacon_decoder.h"
#include "decoding/channel_catalogue.h"
#include "decoding/channel_selection.h"
#include "decoding/in_memory_main_window.h"
#include "sources/import_command.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/import_fixture.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

using testing::HexText;
using testing::KissDataFrame;
using testing::KissLogEntry;
using testing::KissTextTimestamp;
using testing::KnownBeacon;
using testing::KnownValues;
using testing::PatternBeacon;

using Frame = std::vector<std::uint8_t>;
using Values = std::array<double, kChannelCount>;

// Each time is 27 characters long with its thousandths, the form a text timestamp frame needs.
// They differ from one another, so a beacon filed under the wrong time shows up.
const QByteArray kTime1 = "2021-02-03 09:47:55.411 UTC";
const QByteArray kTime2 = "2021-02-03 09:48:05.002 UTC";
const QByteArray kTime3 = "2021-02-03 09:48:15.999 UTC";

// The debug text has one such line for each decoded beacon: the time, the frame in hex without its
// command byte, and a CR LF. With no time known the line starts with the separator.
QString DebugLine(const QByteArray& rxTime, const Frame& frame) {
    return QString::fromLatin1(rxTime) + QStringLiteral(" | ") + HexText(frame) +
           QStringLiteral("\r\n");
}

QStringList RxTimes(const RecordStore& store) {
    QStringList times;
    // Slots are numbered from 1, and RecordCount is the last one in use. Slots above it may still
    // hold beacons of an earlier import and must not be read.
    for (int n = 1; n <= store.RecordCount; ++n) {
        times << store.Slot(n).RxTime;
    }
    return times;
}

class KissFileImport : public testing::ImportFixture {
  protected:
    QString Import(const QByteArray& content) {
        return ReadKissFile(store, window, WriteFile(QStringLiteral("log.kss"), content));
    }

    // The state of a window and store whose end steps still have to run.
    void PresetBeforeEndSteps() {
        // Every value here is one that ExpectEndStepsRan rejects, so an end step that is skipped
        // leaves a visible trace instead of passing by accident.
        window.busyPointer = true;
        window.option1Checked[0] = false;
        window.option1Checked[7] = true;
        window.counterText = QStringLiteral("stale");
        store.CurrentChannel = 7;
    }

    // The counter text is passed in because it depends on the records: "#1 / 3" after three
    // beacons, empty when there are none. The other values are the same after any import.
    void ExpectEndStepsRan(const QString& counter) {
        EXPECT_FALSE(window.busyPointer);
        EXPECT_TRUE(window.option1Checked[0]);
        EXPECT_FALSE(window.option1Checked[7]);
        EXPECT_EQ(store.CurrentChannel, 0);
        EXPECT_EQ(window.frame1Caption, ChannelTitle(window, 0));
        EXPECT_EQ(window.counterText, counter);
    }
};

TEST_F(KissFileImport, DailyLogAddsEachBeaconWithTheTimeBeforeIt) {
    const Frame f1 = KnownBeacon(1), f2 = KnownBeacon(2), f3 = KnownBeacon(3);
    PresetBeforeEndSteps();

    EXPECT_EQ(
        Import(KissLogEntry(kTime1, f1) + KissLogEntry(kTime2, f2) + KissLogEntry(kTime3, f3)),
        QString());

    ASSERT_EQ(store.RecordCount, 3);
    EXPECT_EQ(RxTimes(store), QStringList({kTime1, kTime2, kTime3}));
    EXPECT_EQ(store.Slot(1).Values, KnownValues(1));
    EXPECT_EQ(store.Slot(2).Values, KnownValues(2));
    EXPECT_EQ(store.Slot(3).Values, KnownValues(3));
    EXPECT_EQ(window.debugText,
              DebugLine(kTime1, f1) + DebugLine(kTime2, f2) + DebugLine(kTime3, f3));
    // The store keeps the time of the last timestamp frame, although the view goes back to the
    // first record.
    EXPECT_EQ(store.CurrentRxTime, QString::fromLatin1(kTime3));
    EXPECT_EQ(window.label5, QStringLiteral("SRC-1->DEST"));

    ExpectEndStepsRan(QStringLiteral("#1 / 3"));
    // The chart is drawn once, when the whole file has been read, not once for each beacon.
    EXPECT_EQ(window.chartDraws, 1);
    EXPECT_EQ(window.chart.values, std::vector<double>({2, 2, 2}));  // STANDBY each time
    EXPECT_EQ(window.label4, QStringLiteral("RX Timestamp: ") + QString::fromLatin1(kTime1));
}

// A millisecond count in the first second of a day names its time of day
// like any other: the record, the grid's timestamp line and the chart's
// label all carry it.
TEST_F(KissFileImport, MillisecondCountAtMidnightKeepsItsTimeOfDay) {
    constexpr quint64 kMidnightAndAQuarter = 1612310400250;  // 2021-02-03 00:00:00.250
    const QString rxTime = QStringLiteral("2021-02-03 00:00:00.250 UTC");

    EXPECT_EQ(Import(testing::KissMillisecondTimestamp(kMidnightAndAQuarter) +
                     KissDataFrame(KnownBeacon(1))),
              QString());

    ASSERT_EQ(store.RecordCount, 1);
    EXPECT_EQ(store.Slot(1).RxTime, rxTime);
    EXPECT_EQ(window.label4, QStringLiteral("RX Timestamp: ") + rxTime);
    EXPECT_EQ(window.chart.rxTimes, QStringList({rxTime}));
    // The chart's label keeps only the time of day in whole seconds; the date and the 250
    // thousandths are dropped.
    EXPECT_EQ(window.chart.Label(1), QStringLiteral("00:00:00"));
}

TEST_F(KissFileImport, EscapedDelimiterAndEscapeBytesDecodeToTheirValues) {
    // Bytes 43..47 are DB C0 DB DC DD: escaped, DB DD DB DC DB DD DC DD, in
    // which DB DD DC must not turn into C0 on the way back.
    constexpr std::uint32_t kEscapedCount = 0xC0DBDCDD;
    const Frame frame = KnownBeacon(kEscapedCount);
    const QByteArray content = KissLogEntry(kTime1, frame);
    // Two frames with two delimiters each. A C0 from the beacon left unescaped would raise the
    // count and split the frame in two.
    ASSERT_EQ(content.count('\xC0'), 4);  // the delimiters only

    EXPECT_EQ(Import(content), QString());

    ASSERT_EQ(store.RecordCount, 1);
    EXPECT_EQ(store.Slot(1).Values, KnownValues(kEscapedCount));
    EXPECT_EQ(window.debugText, DebugLine(kTime1, frame));
    // FrameBytes holds the frame from index 1 on, hence the offset.
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), store.FrameBytes.begin() + 1));
}

TEST_F(KissFileImport, DataFrameBeforeAnyTimestampKeepsTheTimeFromBefore) {
    // The data frame takes whatever CurrentRxTime holds, so both an empty time and one left from
    // before must reach the record unchanged.
    for (const QString& before : {QString(), QStringLiteral("2020-12-31 23:59:59.000 UTC")}) {
        Fresh();
        store.CurrentRxTime = before;
        const Frame frame = PatternBeacon(5);
        const QString path = WriteFile(QStringLiteral("untimed.kss"), KissDataFrame(frame));

        EXPECT_EQ(ReadKissFile(store, window, path), QString());

        ASSERT_EQ(store.RecordCount, 1) << before.toStdString();
        EXPECT_EQ(store.Slot(1).RxTime, before);
        EXPECT_EQ(window.debugText, DebugLine(before.toLatin1(), frame));
    }
}

struct DataFrameCase {
    char command;
    // The limit of 240 counts the command byte, so 239 here is the one length that is decoded.
    int frameLength;  // bytes after the command byte
    bool decoded;
};

TEST_F(KissFileImport, OnlyDataFramesOf240BytesAreDecoded) {
    // The length must match exactly: 1 + 239 = 240 is decoded, while 239 and 241 bytes are not.
    // The upper half of the command byte makes no difference, as 0x10 and 0xFF are decoded like
    // 0x00. Command 0x09 with 239 bytes holds no time that can be taken, so it is treated as data.
    const DataFrameCase cases[] = {
        {'\x00', 239, true},
        {'\x10', 239, true},
        {'\xFF', 239, true},
        {'\x00', 238, false},
        {'\x00', 240, false},
        {'\x10', 238, false},
        {'\x00', 0, false},
        {'\x01', 1, false},
        // 0x09 marks a timestamp only where the frame holds one.
        {'\x09', 239, true},
        {'\x09', 238, false},
    };
    for (const DataFrameCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "command " << int(static_cast<quint8>(c.command))
                                          << ", " << c.frameLength << " frame bytes");
        Fresh();
        Frame frame = KnownBeacon();
        // Cuts the known beacon down, or fills it up with 0x5A, to the length of the case.
        frame.resize(static_cast<std::size_t>(c.frameLength), 0x5A);
        const QString path = WriteFile(QStringLiteral("frame.kss"),
                                       KissTextTimestamp(kTime1) + KissDataFrame(frame, c.command));

        EXPECT_EQ(ReadKissFile(store, window, path), QString());

        if (c.decoded) {
            ASSERT_EQ(store.RecordCount, 1);
            EXPECT_EQ(window.debugText, DebugLine(kTime1, frame));
            EXPECT_EQ(store.Slot(1).Values, KnownValues());
            EXPECT_EQ(store.Slot(1).RxTime, QString::fromLatin1(kTime1));
            EXPECT_EQ(window.chartDraws, 1);
        } else {
            // The timestamp in front is still read, but a time alone adds no record, no debug line
            // and no chart.
            EXPECT_EQ(store.RecordCount, 0);
            EXPECT_EQ(window.debugText, QString());
            EXPECT_EQ(window.chartDraws, 0);
        }
    }
}

struct StreamCase {
    const char* name;
    QByteArray content;
    QStringList rxTimes;  // of the records added, in order
};

TEST_F(KissFileImport, StreamShapes) {
    const Frame f1 = PatternBeacon(1), f2 = PatternBeacon(2);
    const Frame shortFrame(20, 0x33);
    // Most cases change the delimiters around valid entries. In the shared one, each chopped frame
    // is closed by the opening delimiter of the next, and both beacons take the one time before
    // them. In the unclosed one, the second timestamp frame is complete but its beacon is not, so
    // only the first record is added. A time without thousandths is too short to be taken, so the
    // second beacon keeps kTime1.
    const StreamCase cases[] = {
        {"garbage before the first delimiter",
         QByteArray("junk\xDB\xDC\x00\x09", 8) + KissLogEntry(kTime1, f1),
         {kTime1}},
        {"last frame without closing delimiter is lost",
         KissLogEntry(kTime1, f1) + KissLogEntry(kTime2, f2).chopped(1),
         {kTime1}},
        {"back-to-back delimiters",
         "\xC0\xC0\xC0" + KissLogEntry(kTime1, f1) + "\xC0\xC0" + KissLogEntry(kTime2, f2),
         {kTime1, kTime2}},
        {"frames sharing one delimiter",
         KissTextTimestamp(kTime1).chopped(1) + KissDataFrame(f1).chopped(1) + KissDataFrame(f2),
         {kTime1, kTime1}},
        {"the last of several timestamps counts",
         KissTextTimestamp(kTime1) + KissTextTimestamp(kTime2) + KissDataFrame(f1),
         {kTime2}},
        {"millisecond timestamp holding escaped bytes",
         testing::KissMillisecondTimestamp(0x0000017767'C0DB00) + KissDataFrame(f1),
         {"2021-02-03 11:57:08.224 UTC"}},
        {"timestamp without thousandths keeps the previous time",
         KissLogEntry(kTime1, f1) + KissLogEntry("2021-02-03 14:05:09 UTC", f2),
         {kTime1, kTime1}},
        {"short frame between beacons",
         KissLogEntry(kTime1, f1) + KissDataFrame(shortFrame) + KissLogEntry(kTime2, f2),
         {kTime1, kTime2}},
    };
    for (const StreamCase& c : cases) {
        // Without a fresh store the records of the case before would still be counted and the
        // lists of times would not match.
        Fresh();
        const QString path = WriteFile(QStringLiteral("stream.kss"), c.content);
        EXPECT_EQ(ReadKissFile(store, window, path), QString()) << c.name;
        EXPECT_EQ(RxTimes(store), c.rxTimes) << c.name;
    }
}

TEST_F(KissFileImport, ShortLastDataFrameAddsNoDebugLine) {
    const Frame beacon = PatternBeacon(1);
    // With its command byte this frame has 21 bytes, far from 240. Made of the delimiter value, it
    // also depends on escaping to stay a single frame.
    const Frame shortFrame(20, 0xC0);

    EXPECT_EQ(Import(KissLogEntry(kTime1, beacon) + KissDataFrame(shortFrame)), QString());

    EXPECT_EQ(store.RecordCount, 1);
    EXPECT_EQ(window.debugText, DebugLine(kTime1, beacon));
}

// Says what stands at the path of a case: a file with the given content, nothing at all, or a
// folder.
enum class FileKind { Content, Missing, Folder };

struct NoRecordCase {
    const char* name;
    FileKind kind;
    QByteArray content;
    // Whether ReadKissFile must return a reason. A file that can be read but holds no beacon is
    // not a failure.
    bool fails;
};

TEST_F(KissFileImport, FileWithoutBeaconsStillRunsTheEndSteps) {
    const NoRecordCase cases[] = {
        {"empty file", FileKind::Content, QByteArray(), false},
        {"CSV text", FileKind::Content, "time,value\r\n2021-02-03 09:47:55,12\r\n", false},
        {"missing file", FileKind::Missing, QByteArray(), true},
        {"folder", FileKind::Folder, QByteArray(), true},
    };
    for (const NoRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        PresetBeforeEndSteps();
        // Nothing is ever created under this name, so the missing-file case uses the path as it
        // is.
        QString path = dir.filePath(QStringLiteral("none"));
        switch (c.kind) {
            case FileKind::Content:
                path = WriteFile(QStringLiteral("content.kss"), c.content);
                break;
            case FileKind::Missing:
                break;
            case FileKind::Folder:
                // The folder has the name of a log, so it can only be refused for what it is, not
                // for its extension.
                ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.kss")));
                path = dir.filePath(QStringLiteral("folder.kss"));
                break;
        }

        const QString reason = ReadKissFile(store, window, path);

        // The reason is the only thing that tells a failed read from a file without beacons; the
        // store and the window end up the same in both cases.
        EXPECT_EQ(!reason.isEmpty(), c.fails) << reason.toStdString();
        EXPECT_EQ(store.RecordCount, 0);
        EXPECT_EQ(window.debugText, QString());
        EXPECT_EQ(window.chartDraws, 0);
        ExpectEndStepsRan(QString());  // an empty store names no record
        // No record was counted, so none is shown: slot 1 may hold an
        // earlier import's beacon.
        EXPECT_EQ(window.label4, QString());
    }
}

// --- importing several files ---

TEST_F(KissFileImport, FilesAreReadInSortedOrder) {
    const Frame a1 = KnownBeacon(1), a2 = KnownBeacon(2), b1 = KnownBeacon(3);
    const QString b = WriteFile(QStringLiteral("b.kss"), KissLogEntry(kTime3, b1));
    const QString a =
        WriteFile(QStringLiteral("a.kss"), KissLogEntry(kTime1, a1) + KissLogEntry(kTime2, a2));

    // PrepareImport comes once before the whole list, not before each file, so that the records of
    // b.kss follow those of a.kss.
    PrepareImport(store, window);
    const QList<FileFailure> failures = ImportFiles(store, window, SortedPathList({b, a}),
                                                    PumpEvents::BeforeEachFile, KissFileAction);

    EXPECT_TRUE(failures.isEmpty());
    ASSERT_EQ(store.RecordCount, 3);
    EXPECT_EQ(RxTimes(store), QStringList({kTime1, kTime2, kTime3}));
    // The two beacons of a.kss fill slots 1 and 2, so the one from b.kss lands in slot 3.
    EXPECT_EQ(store.Slot(3).Values, KnownValues(3));
    EXPECT_EQ(store.CurrentPath, b);
    EXPECT_EQ(window.statusText, b);
    EXPECT_EQ(window.pendingEventRuns, 2);
    EXPECT_EQ(window.counterText, QStringLiteral("#1 / 3"));
    // The chart covers the records of both files, not only those of the last one read.
    EXPECT_EQ(window.chart.values.size(), 3u);
}

TEST_F(KissFileImport, UnreadableFileIsReportedAndTheNextOneStillRead) {
    const QString missing = dir.filePath(QStringLiteral("a-missing.kss"));
    const QString b = WriteFile(QStringLiteral("b.kss"), KissLogEntry(kTime1, PatternBeacon(1)));

    // The missing file comes first, so the record below can only be there if the loop went on
    // after the failure.
    const QList<FileFailure> failures =
        ImportFiles(store, window, {missing, b}, PumpEvents::Never, KissFileAction);

    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].path, missing);
    EXPECT_FALSE(failures[0].reason.isEmpty());
    EXPECT_EQ(store.RecordCount, 1);
    EXPECT_EQ(window.pendingEventRuns, 0);
}

TEST_F(KissFileImport, SecondImportOverwritesFromTheFirstSlot) {
    const Frame first = KnownBeacon(1), second = KnownBeacon(9);
    const QString old = WriteFile(
        QStringLiteral("old.kss"),
        KissLogEntry(kTime1, first) + KissLogEntry(kTime2, first) + KissLogEntry(kTime3, first));
    const QString fresh =
        WriteFile(QStringLiteral("new.kss"), KissLogEntry("2022-06-01 12:00:00.500 UTC", second));

    PrepareImport(store, window);
    ImportFiles(store, window, {old}, PumpEvents::Never, KissFileAction);
    ASSERT_EQ(store.RecordCount, 3);
    // This second call is what sends the next import back to slot 1; without it the new beacon
    // would be added after the three old ones.
    PrepareImport(store, window);
    ImportFiles(store, window, {fresh}, PumpEvents::Never, KissFileAction);

    ASSERT_EQ(store.RecordCount, 1);
    EXPECT_EQ(store.Slot(1).RxTime, QStringLiteral("2022-06-01 12:00:00.500 UTC"));
    EXPECT_EQ(store.Slot(1).Values, KnownValues(9));
    // Only the second import's line is left: the debug text does not run on from one import to the
    // next.
    EXPECT_EQ(window.debugText, DebugLine("2022-06-01 12:00:00.500 UTC", second));
    EXPECT_EQ(window.counterText, QStringLiteral("#1 / 1"));
    EXPECT_EQ(window.chart.values, std::vector<double>({KnownValues(9)[0]}));
}

TEST_F(KissFileImport, AnImportThatCountsNothingOffersNoEarlierRecord) {
    const QString old =
        WriteFile(QStringLiteral("old.kss"),
                  KissLogEntry(kTime1, PatternBeacon(1)) + KissLogEntry(kTime2, PatternBeacon(2)));
    const QString empty = WriteFile(QStringLiteral("empty.kss"), QByteArray());
    PrepareImport(store, window);
    ImportFiles(store, window, {old}, PumpEvents::Never, KissFileAction);
    // Moves the view to the second record, so that the empty import has a position and texts to
    // clear away.
    window.SetHScroll1Value(2);

    PrepareImport(store, window);
    ImportFiles(store, window, {empty}, PumpEvents::Never, KissFileAction);

    EXPECT_EQ(store.RecordCount, 0);
    // The navigator's upper end stays at 1 even with no record, so the empty counter and text
    // fields are what show that there is nothing to see.
    EXPECT_EQ(window.navigatorMax, 1);
    EXPECT_TRUE(window.counterText.isEmpty());
    for (const QString& text : window.text1) {
        EXPECT_TRUE(text.isEmpty());
    }
}

struct SortCase {
    QStringList in;
    QStringList out;
};

TEST(SortedPathList, AscendingIgnoringCaseWithDuplicatesInTheirOrder) {
    // Names that differ only in case keep the order they came in, so a.kss and A.kss are checked
    // both ways round. A path given twice stays twice. In the folder case, /logs/C and /logs/c
    // count as equal, so a.kss comes before x.kss; comparing with case would put /logs/C ahead of
    // /logs/b. Names that start with a date sort by time.
    const SortCase cases[] = {
        {{}, {}},
        {{"B.kss", "a.kss", "A.kss"}, {"a.kss", "A.kss", "B.kss"}},
        {{"A.kss", "b.kss", "a.kss"}, {"A.kss", "a.kss", "b.kss"}},
        {{"b.kss", "a.kss", "b.kss"}, {"a.kss", "b.kss", "b.kss"}},
        {{"/logs/c/x.kss", "/logs/C/a.kss", "/logs/b/z.kss"},
         {"/logs/b/z.kss", "/logs/C/a.kss", "/logs/c/x.kss"}},
        {{"2021-02-10.kss", "2021-02-03.kss", "2021-01-31.kss"},
         {"2021-01-31.kss", "2021-02-03.kss", "2021-02-10.kss"}},
    };
    for (const SortCase& c : cases) {
        EXPECT_EQ(SortedPathList(c.in), c.out) << c.in.join(u',').toStdString();
    }
}

}  // namespace
}  // namespace orventa
