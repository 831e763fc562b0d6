#include "sources/satnogs_import.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

namespace orventa {
namespace {

using testing::HexText;
using testing::PatternBeacon;
using testing::Put;
using testing::SatnogsLine;
using testing::ToBytes;

using Frame = std::vector<std::uint8_t>;
using Values = std::array<double, kChannelCount>;

const QByteArray kCrLf = "\r\n";
// The mode bits of a file, without the flags for the user running the test.
constexpr QFile::Permissions kOwnerGroupOther(0x7077);

QByteArray RxTime(int n) {
    return "2024-03-10 09:53:" + QByteArray::number(n).rightJustified(2, '0');
}

// Line n of an export: its own time and its own beacon.
QByteArray Line(int n) {
    return SatnogsLine(RxTime(n), PatternBeacon(n));
}

QByteArray Lines(std::initializer_list<QByteArray> lines, const QByteArray& end) {
    QByteArray out;
    for (const QByteArray& line : lines) {
        out += line + end;
    }
    return out;
}

// The beacon a plain export line holds.
Frame FrameOf(const QByteArray& line) {
    const QByteArray bytes = QByteArray::fromHex(line.mid(20));
    return Frame(bytes.begin(), bytes.end());
}

QString CountLines(int crLfCount, int highestKept) {
    return QStringLiteral("records from SatNOGS: %1\r\nafter removing duplicates: %2\r\n")
        .arg(crLfCount)
        .arg(highestKept);
}

// What the decoder writes for a counted plain export line.
QString DebugLine(const QByteArray& line) {
    return QString::fromLatin1(line.left(19) + " | " + line.mid(20) + kCrLf);
}

QStringList RxTimes(const RecordStore& store) {
    QStringList times;
    for (int n = 1; n <= store.RecordCount; ++n) {
        times << store.Slot(n).RxTime;
    }
    return times;
}

// Answers the open dialog with prepared choices.
class ScriptedDialog : public OpenFileDialog {
  public:
    Choice ShowOpen(const QString& filter) override {
        filters << filter;
        return choices.isEmpty() ? Choice{true, {}} : choices.takeFirst();
    }
    QList<Choice> choices;
    QStringList filters;
};

class SatnogsImport : public testing::ImportFixture {
  protected:
    static QByteArray FileBytes(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // The records are the given plain lines, in this order.
    void ExpectRecordsOf(const QList<QByteArray>& lines) {
        ASSERT_EQ(store.RecordCount, lines.size());
        for (int n = 1; n <= store.RecordCount; ++n) {
            const QByteArray& line = lines[n - 1];
            EXPECT_EQ(store.Slot(n).RxTime, QString::fromLatin1(line.left(19))) << "record " << n;
            EXPECT_EQ(store.Slot(n).Values, testing::DecodedValues(FrameOf(line)))
                << "record " << n;
        }
    }

    QString DebugLines(const QList<QByteArray>& lines) {
        QString text;
        for (const QByteArray& line : lines) {
            text += DebugLine(line);
        }
        return text;
    }
};

struct ShapeCase {
    const char* name;
    QByteArray content;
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
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const QString path = WriteFile(QStringLiteral("export.csv"), c.content);

        const FileOutcome outcome = SatnogsFileAction(store, window, path, false);

        EXPECT_EQ(outcome.failure, QString());
        EXPECT_FALSE(outcome.endsCommand);
        EXPECT_EQ(window.debugText, CountLines(c.crLfCount, c.highestKept) + DebugLines(c.records));
        ExpectRecordsOf(c.records);
    }
}

struct PayloadCase {
    const char* name;
    QByteArray line;
    QByteArray rxTime;
    QByteArray frameHex;
    std::optional<Frame> frame;  // the frame counted, if any
};

TEST_F(SatnogsImport, OnlyHexTextOf239BytesIsCounted) {
    const Frame beacon = PatternBeacon(4);
    const QByteArray hex = ToBytes(beacon).toHex().toUpper();
    const QByteArray time = RxTime(4);

    Frame endsInDigit = beacon;
    Put(endsInDigit, 239, {0x0A});
    const QByteArray oddHex = ToBytes(endsInDigit).toHex().toUpper().chopped(2) + "A";

    // Pairs that are not two hex digits still give one byte each.
    QByteArray oddPairs = hex;
    oddPairs.replace(2 * 37, 8, "G11G  0x");
    Frame oddPairsFrame = beacon;
    Put(oddPairsFrame, 38, {0x00, 0x01, 0x00, 0x00});

    // A "|" right behind the separator is part of the hex text.
    const QByteArray pipeFirst = "|" + hex.mid(1);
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
        store.CurrentFrameHex = QStringLiteral("stale");

        ReadSatnogsCsv(store, window, c.line);

        EXPECT_EQ(store.CurrentRxTime, QString::fromLatin1(c.rxTime));
        EXPECT_EQ(store.CurrentFrameHex, QString::fromLatin1(c.frameHex));
        if (c.frame) {
            ASSERT_EQ(store.RecordCount, 1);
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
    const QByteArray line = "2024-03-10 09:53:\xB0\xFF|\xE4\xFF" + Line(1).mid(22);

    ReadSatnogsCsv(store, window, line);

    EXPECT_EQ(store.CurrentRxTime, QString::fromLatin1("2024-03-10 09:53:\xB0\xFF"));
    EXPECT_EQ(store.CurrentFrameHex, QString::fromLatin1(line.mid(20)));
    EXPECT_EQ(store.RecordCount, 1);
}

TEST_F(SatnogsImport, EndStepsSelectAndChartChannelZero) {
    const QByteArray l1 = Line(1), l2 = Line(2);
    window.busyPointer = true;
    window.option1Checked[7] = true;
    store.CurrentChannel = 7;

    ReadSatnogsCsv(store, window, Lines({l1, l2}, kCrLf));

    EXPECT_FALSE(window.busyPointer);
    EXPECT_TRUE(window.option1Checked[0]);
    EXPECT_FALSE(window.option1Checked[7]);
    EXPECT_EQ(store.CurrentChannel, 0);
    EXPECT_EQ(window.frame1Caption, ChannelTitle(window, 0));
    EXPECT_EQ(window.chart.values, std::vector<double>({testing::DecodedValues(FrameOf(l2))[0],
                                                        testing::DecodedValues(FrameOf(l1))[0]}));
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
        log << (busyPointer ? QStringLiteral("events (busy)") : QStringLiteral("events"));
    }
    QStringList log;
};

TEST_F(SatnogsImport, LongFileShowsItsProgressEveryHundredLines) {
    QByteArray content;
    for (int n = 0; n < 250; ++n) {
        content += SatnogsLine(RxTime(n % 60), PatternBeacon(n)) + kCrLf;
    }
    RecordingWindow recording;
    InitChannelCatalogue(recording);

    ReadSatnogsCsv(store, recording, content);

    QStringList expected{QStringLiteral("events (busy)")};
    for (int i = 1; i <= 250; ++i) {  // comparing the lines
        expected << QString::number(i);
    }
    for (const char* step : {"200", "100", "0"}) {  // decoding them
        expected << QString::fromLatin1(step) << QStringLiteral("events (busy)");
    }
    ASSERT_GE(recording.log.size(), expected.size());
    EXPECT_EQ(recording.log.mid(0, expected.size()), expected);
    EXPECT_EQ(recording.log.last(), QStringLiteral("#1 / 250"));
    EXPECT_EQ(recording.pendingEventRuns, 4);
    EXPECT_EQ(store.RecordCount, 250);
    EXPECT_EQ(store.Slot(1).Values, testing::DecodedValues(PatternBeacon(249)));
    EXPECT_EQ(store.Slot(250).Values, testing::DecodedValues(PatternBeacon(0)));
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
        EXPECT_EQ(RemoveAdjacentDuplicates(c.in, [&told](int i) { told << i; }), c.out)
            << c.in.join(',').toStdString();
        QList<int> expectedTold;
        for (int i = 1; c.in.size() > 1 && i < c.in.size(); ++i) {
            expectedTold << i;
        }
        EXPECT_EQ(told, expectedTold);
    }
}

// --- line ends ---

struct LineEndCase {
    const char* name;
    QByteArray content;
    bool chosenByThisCommand;
    QByteArray onDisk;  // the file's bytes after the import
    QByteArray readAs;  // a text that reads the same without conversion
};

TEST_F(SatnogsImport, LfOnlyFileIsConvertedOnDiskOnlyWhenChosenForThisImport) {
    const QByteArray l1 = Line(1), l2 = Line(2), l3 = Line(3);
    const QByteArray lfOnly = Lines({l1, l2}, "\n");
    const QByteArray mixed = l1 + kCrLf + l2 + '\n' + l3;
    const QByteArray crOnly = Lines({l1, l2}, "\r");
    const LineEndCase cases[] = {
        {"LF only, chosen", lfOnly, true, Lines({l1, l2}, kCrLf), Lines({l1, l2}, kCrLf)},
        {"LF only, last line without LF, chosen", l1 + '\n' + l2, true, l1 + kCrLf + l2,
         l1 + kCrLf + l2},
        {"LF only, left from another import", lfOnly, false, lfOnly, Lines({l1, l2}, kCrLf)},
        {"a CR LF among LFs", mixed, true, mixed, mixed},
        {"CR only", crOnly, true, crOnly, crOnly},
        {"no line end at all", l1, true, l1, l1},
        {"empty", QByteArray(), true, QByteArray(), QByteArray()},
    };
    const QDateTime longAgo(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther;
    for (const LineEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("export.csv"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
            ASSERT_TRUE(file.flush());
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
        ASSERT_TRUE(QFile::setPermissions(path, permissions));

        Fresh();
        ReadSatnogsCsv(store, window, c.readAs);
        const QString expectedDebug = window.debugText;
        const QStringList expectedTimes = RxTimes(store);

        Fresh();
        const FileOutcome outcome = SatnogsFileAction(store, window, path, c.chosenByThisCommand);

        EXPECT_EQ(outcome.failure, QString());
        EXPECT_EQ(FileBytes(path), c.onDisk);
        EXPECT_EQ(QFileInfo(path).permissions() & kOwnerGroupOther, permissions);
        EXPECT_EQ(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({QStringLiteral("export.csv")}));
        if (c.onDisk == c.content) {
            EXPECT_EQ(QFileInfo(path).lastModified(), longAgo);
        }
        EXPECT_EQ(window.debugText, expectedDebug);
        EXPECT_EQ(RxTimes(store), expectedTimes);
    }
}

TEST_F(SatnogsImport, UnreplaceableFileIsReported) {
    const QString missingFolder = dir.filePath(QStringLiteral("gone/export.csv"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.csv")));
    const QString folder = dir.filePath(QStringLiteral("folder.csv"));

    for (const QString& path : {missingFolder, folder}) {
        EXPECT_FALSE(ReplaceFileContent(path, "a\r\n").isEmpty()) << path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(SatnogsImport, FailedConversionEndsTheCommandAtThatFile) {
    const QByteArray l1 = Line(1), l2 = Line(2), l3 = Line(3);
    const QString a = WriteFile(QStringLiteral("a.csv"), Lines({l1}, kCrLf));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("b")));
    const QString b = WriteFile(QStringLiteral("b/export.csv"), Lines({l2}, "\n"));
    const QString c = WriteFile(QStringLiteral("c.csv"), Lines({l3}, kCrLf));
    // The folder disappears between reading the file and writing it back.
    const ContentWriter vanishingFolder = [&](const QString& path, const QByteArray& content) {
        QDir(dir.filePath(QStringLiteral("b"))).removeRecursively();
        return ReplaceFileContent(path, content);
    };
    const PerFileAction action = [&](RecordStore& s, MainWindowElements& w, const QString& path,
                                     bool chosen) {
        return ReadSatnogsFile(s, w, path, chosen, vanishingFolder);
    };

    PrepareImport(store, window);
    const QList<FileFailure> failures =
        ImportFiles(store, window, {a, b, c}, PumpEvents::Never, action, true);

    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].path, b);
    EXPECT_FALSE(failures[0].reason.isEmpty());
    EXPECT_EQ(window.statusText,
              b + QStringLiteral(": cannot convert line ends: ") + failures[0].reason);
    EXPECT_EQ(store.CurrentPath, b);
    // Only the first file was decoded; c was not read.
    EXPECT_EQ(window.debugText, CountLines(1, 1) + DebugLine(l1));
    ExpectRecordsOf({l1});
    EXPECT_EQ(FileBytes(c), Lines({l3}, kCrLf));
}

TEST_F(SatnogsImport, UnreadableFileCountsAsEmptyAndTheNextIsRead) {
    const QString missing = dir.filePath(QStringLiteral("a-missing.csv"));
    const QString b = WriteFile(QStringLiteral("b.csv"), Lines({Line(1)}, kCrLf));

    const QList<FileFailure> failures =
        ImportFiles(store, window, {missing, b}, PumpEvents::Never, SatnogsFileAction, true);

    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].path, missing);
    EXPECT_FALSE(failures[0].reason.isEmpty());
    // The status line names the file that could not be read, and why.
    EXPECT_EQ(window.statusText, missing + " could not be read: " + failures[0].reason);
    EXPECT_TRUE(window.messageBoxes.isEmpty());
    EXPECT_EQ(window.debugText, CountLines(-1, -1) + CountLines(1, 1) + DebugLine(Line(1)));
    ExpectRecordsOf({Line(1)});
}

// --- the menu command ---

TEST_F(SatnogsImport, ChosenFilesGoIntoOneStoreInSortedOrder) {
    const QByteArray a1 = Line(1), a2 = Line(2), b1 = Line(3), b2 = Line(4);
    const QString b = WriteFile(QStringLiteral("b.csv"), Lines({b1, b2}, kCrLf));
    const QString a = WriteFile(QStringLiteral("A.csv"), Lines({a1, a2}, kCrLf));
    ScriptedDialog dialog;
    dialog.choices = {{false, {b, a}}};

    const QList<FileFailure> failures =
        RunImportCommand(store, window, dialog, SatnogsImportCommand());

    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(dialog.filters, QStringList({QString::fromLatin1(kCsvFilter)}));
    ExpectRecordsOf({a2, a1, b2, b1});
    EXPECT_EQ(window.debugText,
              CountLines(2, 2) + DebugLines({a2, a1}) + CountLines(2, 2) + DebugLines({b2, b1}));
    EXPECT_EQ(window.statusText, b);
    EXPECT_EQ(store.CurrentChannel, 0);
    EXPECT_TRUE(window.option1Checked[0]);
    std::vector<double> chart;
    for (const QByteArray& line : {a2, a1, b2, b1}) {
        chart.push_back(testing::DecodedValues(FrameOf(line))[0]);
    }
    EXPECT_EQ(window.chart.values, chart);
    EXPECT_EQ(window.counterText, QStringLiteral("#1 / 4"));
}

TEST_F(SatnogsImport, KissFileReadAgainByACancelledImportIsNotWritten) {
    Frame frame = PatternBeacon(1);
    Put(frame, 60, {0x0A, 0x0A});
    const QByteArray log =
        testing::KissLogEntry("2021-02-03 09:47:55.411 UTC", frame) + QByteArray("\n\n");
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
    EXPECT_TRUE(window.debugText.startsWith(QStringLiteral("records from SatNOGS: ")));
}

}  // namespace
}  // namespace orventa
