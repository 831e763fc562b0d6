/*
 * Checks how an export's text becomes records in the store and text in the window, on three
 * levels: the helper that drops repeated lines, the import of one text or file, and the menu
 * command with its dialog. Expected records are built from numbered lines holding known beacons,
 * so order, time and values can be checked against the line they came from. The last line of a
 * file becomes record 1, which is why expected lists run backwards. Store and window belong to the
 * fixture and are filled by the import, so table-driven tests start a case with an empty store.
 */
#include "sources/satnogs_import.h"

#include <gtest/gtest.h>

#include <QFile>
#include <optional>

#include "decoding/channel_catalogue.h"
#include "decoding/channel_selection.h"
#include "decoding/in_memory_main_window.h"
#include "satnogs_fixture.h"
#include "sources/import_command.h"

namespace orventa {
namespace {

using namespace testing;  // the export's lines and the fixture

// Answers the open dialog with prepared choices.
class ScriptedDialog : public OpenFileDialog {
  public:
    // Choices are used up in order. With none left the answer is a cancelled dialog, so a test
    // that runs two commands with one prepared choice cancels the second.
    Choice ShowOpen(const QString& filter) override {
        filters << filter;
        return choices.isEmpty() ? Choice{true, {}} : choices.takeFirst();
    }
    QList<Choice> choices;
    QStringList filters;
};

// The two numbers are those of the count lines at the top of the debug text, worked out by hand
// from the content.
struct ShapeCase {
    const char* name;
    QByteArray content;
    // Counts separators, not lines: text without a CR LF gives 0, and an empty file gives -1.
    int crLfCount;
    int highestKept;
    QList<QByteArray> records;  // the lines counted, in record order
};

TEST_F(SatnogsImport, LinesAreCountedFromTheEndOfTheFileWithRepeatsOnce) {
    const QByteArray l1 = Line(1), l2 = Line(2), l3 = Line(3);
    const ShapeCase cases[] = {
        {"three lines, final CR LF", Lines({l1, l2, l3}, kCrLf), 3, 3, {l3, l2, l1}},
        {"three lines, no final CR LF", l1 + kCrLf + l2 + kCrLf + l3, 2, 2, {l3, l2, l1}},
        {"empty file", QByteArray(), -1, -1, {}},
        {"one line without CR LF", l1, 0, 0, {l1}},
        {"one line with CR LF", l1 + kCrLf, 1, 1, {l1}},
        {"header line", Lines({"timestamp|frame", l1, l2}, kCrLf), 3, 3, {l2, l1}},
        {"first line repeated", Lines({l1, l1, l2}, kCrLf), 3, 3, {l2, l1}},
        {"two equal lines only", l1 + kCrLf + l1, 1, 1, {l1}},
        {"runs of three and two", Lines({l1, l1, l1, l2, l2}, kCrLf), 5, 3, {l2, l1}},
        {"repeat with another line between", Lines({l1, l2, l1}, kCrLf), 3, 3, {l1, l2, l1}},
        {"repeated empty lines", l1 + kCrLf + kCrLf + kCrLf + l2, 3, 2, {l2, l1}},
        {"lines differing in case", Lines({l1, l1.toLower()}, kCrLf), 2, 2, {l1.toLower(), l1}},
        {"trailing blank makes a different line that is not a frame",
         Lines({l1, l1 + ' ', l1}, kCrLf),
         3,
         3,
         {l1, l1}},
        {"CR only", Lines({l1, l2}, "\r"), 0, 0, {}},
        {"bare LFs beside a CR LF stay inside their line", l1 + '\n' + l2 + kCrLf + l3, 1, 1, {l3}},
        {"LF only", Lines({l1, l2}, "\n"), 2, 2, {l2, l1}},
        {"byte-order mark before the newest line",
         "\xEF\xBB\xBF" + Lines({l1, l2}, kCrLf),
         2,
         2,
         {l2, l1}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const QString path = WriteFile(QStringLiteral("export.csv"), c.content);

        // With false the file counts as not chosen for this import, so the "LF only" case is read
        // as if it had CR LF while the file on disk keeps its LFs.
        const FileOutcome outcome = SatnogsFileAction(store, window, path, false);

        EXPECT_EQ(outcome.failure, QString());
        EXPECT_FALSE(outcome.endsCommand);
        // Pins the rejected lines too: a header or an overlong line adds to the counts but leaves
        // no line of its own in the debug text.
        EXPECT_EQ(window.debugText, CountLines(c.crLfCount, c.highestKept) + DebugLines(c.records));
        ExpectRecordsOf(c.records);
    }
}

struct PayloadCase {
    const char* name;
    QByteArray line;
    QByteArray rxTime;
    QByteArray frameHex;
    // Empty when the line must be passed over; its time is still expected in the store.
    std::optional<Frame> frame;  // the frame counted, if any
};

// The length is judged in bytes, and a single digit at the end still makes a byte. So 477 and 478
// digits both give 239 bytes, while 476 give 238 and 479 give 240.
TEST_F(SatnogsImport, OnlyHexTextOf239BytesIsCounted) {
    const Frame beacon = PatternBeacon(4);
    const QByteArray hex = ToBytes(beacon).toHex().toUpper();
    const QByteArray time = RxTime(4);

    Frame endsInDigit = beacon;
    Put(endsInDigit, 239, {0x0A});
    // Removes the final "0A" and puts back "A": 476 digits plus one, whose last byte must still
    // read as 0x0A.
    const QByteArray oddHex = ToBytes(endsInDigit).toHex().toUpper().chopped(2) + "A";

    // Pairs that are not two hex digits still give one byte each; "0x" and
    // "&h" are prefixes without digits, lower-case digits count.
    QByteArray oddPairs = hex;
    // Text offset 2 * 37 is where byte 38 starts, as Put counts bytes from 1. A pair is read up to
    // its first character that is no digit: "G1" gives 0, "1G" gives 1, "fA" gives 0xFA and "X0"
    // gives 0.
    oddPairs.replace(2 * 37, 14, "G11G  0x&hfAX0");
    Frame oddPairsFrame = beacon;
    Put(oddPairsFrame, 38, {0x00, 0x01, 0x00, 0x00, 0x00, 0xFA, 0x00});

    // A "|" right behind the separator is part of the hex text.
    const QByteArray pipeFirst = "|" + hex.mid(1);
    // The pair made of "|" and a digit reads as 0, and the length stays at 478, so the line still
    // counts. Further on, a "|" ends the hex text, as the case with an observer field shows.
    Frame pipeFirstFrame = beacon;
    Put(pipeFirstFrame, 1, {0x00});

    const PayloadCase cases[] = {
        {"478 digits", time + '|' + hex, time, hex, beacon},
        {"comma separator", time + ',' + hex, time, hex, beacon},
        {"477 digits, the last byte from one digit", time + '|' + oddHex, time, oddHex,
         endsInDigit},
        {"476 digits", time + '|' + hex.chopped(2), time, hex.chopped(2), std::nullopt},
        {"479 digits", time + '|' + hex + '0', time, hex + '0', std::nullopt},
        {"pairs that are not hex digits", time + '|' + oddPairs, time, oddPairs, oddPairsFrame},
        {"fields after the hex text", time + '|' + hex + "||OBSERVER: station", time, hex, beacon},
        {"pipe at the start of the hex text", time + '|' + pipeFirst, time, pipeFirst,
         pipeFirstFrame},
        {"time and separator only", time + '|', time, QByteArray(), std::nullopt},
        {"line shorter than the time", "2024-03-10", "2024-03-10", QByteArray(), std::nullopt},
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();

        ReadSatnogsCsv(store, window, c.line);

        // The time is taken before the frame is judged, so it is expected for rejected lines as
        // well.
        EXPECT_EQ(store.CurrentRxTime, QString::fromLatin1(c.rxTime));
        if (c.frame) {
            ASSERT_EQ(store.RecordCount, 1);
            // The frame is stored from index 1 on. This form of std::equal does not compare
            // lengths, so the store's buffer has to reach at least index 239.
            EXPECT_TRUE(std::equal(c.frame->begin(), c.frame->end(), store.FrameBytes.begin() + 1));
            EXPECT_EQ(store.Slot(1).RxTime, QString::fromLatin1(c.rxTime));
            EXPECT_EQ(window.debugText,
                      CountLines(0, 0) + QString::fromLatin1(c.rxTime) + QStringLiteral(" | ") +
                          QString::fromLatin1(c.frameHex) + QStringLiteral("\r\n"));
        } else {
            EXPECT_EQ(store.RecordCount, 0);
            EXPECT_EQ(window.debugText, CountLines(0, 0));
        }
    }
}

TEST_F(SatnogsImport, LatinOneBytesReachTheTimeAndHexUnchanged) {
    // The two odd bytes complete the 19 characters of the time, and two more stand in for the
    // first hex pair, hence mid(22). The length is unchanged, so the frame still counts. Read as
    // UTF-8, these bytes would not survive.
    const QByteArray line = "2024-03-10 09:53:\xB0\xFF|\xE4\xFF" + Line(1).mid(22);

    ReadSatnogsCsv(store, window, line);

    EXPECT_EQ(store.CurrentRxTime, QString::fromLatin1("2024-03-10 09:53:\xB0\xFF"));
    EXPECT_EQ(store.RecordCount, 1);
    EXPECT_TRUE(window.debugText.endsWith(QString::fromLatin1("2024-03-10 09:53:\xB0\xFF | ") +
                                          QString::fromLatin1(line.mid(20)) + QStringLiteral("\r\n")));
}

TEST_F(SatnogsImport, EndStepsSelectAndChartChannelZero) {
    const QByteArray l1 = Line(1), l2 = Line(2);
    // Pointer, option and channel start out opposite to what is expected, so the checks cannot
    // pass on values the import never touched.
    window.busyPointer = true;
    window.option1Checked[7] = true;
    store.CurrentChannel = 7;

    ReadSatnogsCsv(store, window, Lines({l1, l2}, kCrLf));

    EXPECT_FALSE(window.busyPointer);
    EXPECT_TRUE(window.option1Checked[0]);
    EXPECT_FALSE(window.option1Checked[7]);
    EXPECT_EQ(store.CurrentChannel, 0);
    EXPECT_EQ(window.frame1Caption, ChannelTitle(window, 0));
    EXPECT_EQ(window.chart.values, std::vector<double>({2, 2}));  // STANDBY each time
    EXPECT_EQ(window.counterText, QStringLiteral("#1 / 2"));
    EXPECT_EQ(window.label4, QStringLiteral("RX Timestamp: ") + QString::fromLatin1(RxTime(2)));
}

// Records, in order, what the import shows in the counter box, when it
// lets pending events run and whether the busy pointer was shown then.
class RecordingWindow : public InMemoryMainWindow {
  public:
    void ShowCounterText(const QString& text) override {
        InMemoryMainWindow::ShowCounterText(text);
        log << text;
    }
    void ProcessPendingEvents() override {
        InMemoryMainWindow::ProcessPendingEvents();
        // Notes the pointer at the moment of the event run; looking at the window after the import
        // would show only its final state.
        log << (busyPointer ? QStringLiteral("events (busy)") : QStringLiteral("events"));
    }
    QStringList log;
};

struct ProgressCase {
    int lines;  // Line(0) to Line(lines - 1)
    bool finalCrLf;
    QStringList progress;  // the counter while decoding, each followed by an event run
};

// The counter names every 100th kept line from the one before the last
// down to 1; line 0 and the last kept line are decoded without a count.
TEST_F(SatnogsImport, LongFileShowsItsProgressEveryHundredLines) {
    const ProgressCase cases[] = {
        {250, true, {"200", "100"}},
        {300, true, {"200", "100"}},  // 300 kept lines: the last is not counted
        {101, false, {}},             // 100 kept lines, the last of them line 100
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.lines);
        QByteArray content;
        for (int n = 0; n < c.lines; ++n) {
            // Times repeat after 60 lines, but the beacon's count differs from line to line, so no
            // neighbours are equal and nothing is dropped as a repeat.
            content += Line(n) + (n + 1 < c.lines || c.finalCrLf ? kCrLf : QByteArray());
        }
        const int crLfCount = c.finalCrLf ? c.lines : c.lines - 1;
        // The recording window takes the place of the fixture's, so the store is emptied and the
        // channel catalogue set up here by hand.
        store = RecordStore();
        RecordingWindow recording;
        InitChannelCatalogue(recording);

        ReadSatnogsCsv(store, recording, content);

        // One event run, with the pointer already busy, comes before the comparing. The comparing
        // shows its line numbers without running events; the decoding runs them after each number
        // it shows.
        QStringList expected{QStringLiteral("events (busy)")};
        for (int i = 1; i <= crLfCount; ++i) {  // comparing the lines
            expected << QString::number(i);
        }
        for (const QString& step : c.progress) {  // decoding them
            expected << step << QStringLiteral("events (busy)");
        }
        const QString counter = QStringLiteral("#1 / %1").arg(c.lines);
        expected << counter << counter;  // channel 0 selected, the navigator's record shown
        EXPECT_EQ(recording.log, expected);
        ASSERT_EQ(store.RecordCount, c.lines);
        EXPECT_EQ(store.Slot(1).Values, KnownValues(static_cast<std::uint32_t>(c.lines - 1)));
        EXPECT_EQ(store.Slot(c.lines).Values, KnownValues(0));
    }
}

TEST(RemoveAdjacentDuplicates, KeepsLinesOneOnwardWithRunsCutToTheirFirst) {
    struct Case {
        QList<QByteArray> in;
        QList<QByteArray> out;
    };
    const Case cases[] = {
        {{}, {}},
        {{"a"}, {"a"}},
        {{"a", "a"}, {"a"}},
        {{"h", "a", "a", "b", "a", "a", "a"}, {"a", "b", "a"}},
        {{"h", "a", "A", "a ", "a"}, {"a", "A", "a ", "a"}},
        {{"h", "", "", "x", ""}, {"", "x", ""}},
    };
    for (const Case& c : cases) {
        QList<int> told;
        // The views point into the case's own byte arrays, which must outlive them; the results
        // are copied out before they are compared.
        const QList<QByteArrayView> in(c.in.begin(), c.in.end());
        QList<QByteArray> out;
        for (const QByteArrayView line :
             RemoveAdjacentDuplicates(in, [&told](int i) { told << i; })) {
            out << line.toByteArray();
        }
        EXPECT_EQ(out, c.out) << c.in.join(',').toStdString();
        QList<int> expectedTold;
        // The callback is told about dropped lines too, from 1 to the last index, and is not
        // called for a list of one line or none.
        for (int i = 1; c.in.size() > 1 && i < c.in.size(); ++i) {
            expectedTold << i;
        }
        EXPECT_EQ(told, expectedTold);
    }
}

// --- the menu command ---

TEST_F(SatnogsImport, ChosenFilesGoIntoOneStoreInSortedOrder) {
    const QByteArray a1 = Line(1), a2 = Line(2), b1 = Line(3), b2 = Line(4);
    const QString b = WriteFile(QStringLiteral("b.csv"), Lines({b1, b2}, kCrLf));
    const QString a = WriteFile(QStringLiteral("A.csv"), Lines({a1, a2}, kCrLf));
    ScriptedDialog dialog;
    // Handed over in reverse, so the expected order can come only from sorting.
    dialog.choices = {{false, {b, a}}};

    const QList<FileFailure> failures =
        RunImportCommand(store, window, dialog, SatnogsImportCommand());

    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(dialog.filters, QStringList({QString::fromLatin1(kCsvFilter)}));
    // Files follow one another in ascending order, but within a file the last line still comes
    // first.
    ExpectRecordsOf({a2, a1, b2, b1});
    EXPECT_EQ(window.debugText,
              CountLines(2, 2) + DebugLines({a2, a1}) + CountLines(2, 2) + DebugLines({b2, b1}));
    EXPECT_EQ(window.statusText, b);
    EXPECT_EQ(store.CurrentChannel, 0);
    EXPECT_TRUE(window.option1Checked[0]);
    EXPECT_EQ(window.chart.values, std::vector<double>({2, 2, 2, 2}));  // STANDBY each time
    EXPECT_EQ(window.counterText, QStringLiteral("#1 / 4"));
}

TEST_F(SatnogsImport, KissFileReadAgainByACancelledImportIsNotWritten) {
    Frame frame = PatternBeacon(1);
    // Two line feeds inside the frame: a repair of line ends would change the beacon's bytes, not
    // just the text around it.
    Put(frame, 60, {0x0A, 0x0A});
    const QByteArray log = KissLogEntry("2021-02-03 09:47:55.411 UTC", frame) + QByteArray("\n\n");
    // Together these two checks make sure the log looks like an LF-only file, the kind that is
    // converted when chosen for this import.
    ASSERT_TRUE(log.contains('\n'));
    ASSERT_FALSE(log.contains(kCrLf));
    const QString path = WriteFile(QStringLiteral("day.kss"), log);
    ScriptedDialog dialog;
    dialog.choices = {{false, {path}}};

    RunImportCommand(store, window, dialog, KissImportCommand());
    ASSERT_EQ(store.RecordCount, 1);
    const QList<FileFailure> failures =
        RunImportCommand(store, window, dialog, SatnogsImportCommand());

    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(FileBytes(path), log);
    EXPECT_EQ(store.CurrentPath, path);
    // Shows that the cancelled command did read the KISS file, so the unchanged bytes are not
    // merely the result of nothing having run.
    EXPECT_TRUE(window.debugText.startsWith(QStringLiteral("records from SatNOGS: ")));
}

}  // namespace
}  // namespace orventa
