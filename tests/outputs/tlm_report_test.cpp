/*
 * Checks the telemetry report from its text up to the file on disk. ShowRecord puts a stored
 * record into the window's fields, TlmReportText lays those fields out as lines, and WriteTlmFile
 * saves that text beside the input or under a path it is given. The window stands between record
 * and report, so a test first calls InitChannelCatalogue for the names and units, and then
 * ShowRecord or its own settings of text1 for the values. The later tests make the write fail and
 * look at the status text and at what the folder still holds.
 */
#include "outputs/tlm_report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "decoding/channel_catalogue.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_store.h"
#include "decoding/record_view.h"
#include "support/file_size_limit.h"

namespace orventa {
namespace {

// A title, a row of equals signs and an empty line come first, so channel ch is found at lines[3 +
// ch].
constexpr int kLineCount = 3 + kChannelCount;

// A file that cannot be opened gives a marker text instead of an empty one, so it cannot pass for
// an empty file and the failed comparison shows what happened.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The report's lines without their CR LF; fails when a line ends otherwise.
QList<QByteArray> Lines(const QByteArray& report) {
    EXPECT_TRUE(report.endsWith("\r\n"));
    // The last line feed is taken off before the split; otherwise an empty element would follow it
    // and the count of lines would be one too high.
    QList<QByteArray> lines = report.chopped(1).split('\n');
    for (QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
        // With the closing CR gone no other may be left, which also catches a line that ends in
        // two of them.
        line.chop(1);
        EXPECT_FALSE(line.contains('\r')) << line.toStdString();
    }
    return lines;
}

class TlmReportTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The decimal sign and the grouping of digits depend on the locale. Fixing both here keeps
        // the expected texts the same on every machine.
        store.DisplayLocale = QLocale(QLocale::English, QLocale::UnitedStates);
        store.DisplayLocale.setNumberOptions(QLocale::OmitGroupSeparator);
        InitChannelCatalogue(window);
        TelemetryRecord& record = store.Slot(1);
        record.Values[0] = 3;       // SW Mode OPERATIONAL
        record.Values[3] = 12.9;    // NB Reset, whole number
        record.Values[6] = 41;      // NB TM
        record.Values[13] = 7.321;  // TRXVU TX Volt
        record.Values[21] = -104.5;
        record.Values[100] = 23;
        // From here on the report depends on the window alone: a later change to the store does
        // not reach it until ShowRecord is called again.
        ShowRecord(store, window, 1);
    }

    RecordStore store;
    InMemoryMainWindow window;
};

TEST_F(TlmReportTextTest, HeaderThenOneLinePerChannelEachEndedByCrLf) {
    const QByteArray report = TlmReportText(window);
    const QList<QByteArray> lines = Lines(report);
    ASSERT_EQ(lines.size(), kLineCount);
    // The same count for the pair, for LF and for CR means that neither of them stands alone
    // anywhere in the report.
    EXPECT_EQ(report.count("\r\n"), kLineCount);
    EXPECT_EQ(report.count('\n'), kLineCount);
    EXPECT_EQ(report.count('\r'), kLineCount);

    EXPECT_EQ(lines[0].size(), 53);
    EXPECT_TRUE(lines[0].startsWith("ORVENTA Telemetry Decoder")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QByteArray(55, '='));
    EXPECT_EQ(lines[2], QByteArray());

    // The head takes 114 bytes: 53 for the title, 55 for the row of equals signs, and three CR LF
    // pairs, the last of them ending an empty line.
    qsizetype expectedSize = 53 + 55 + 3 * 2;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // A channel takes 20 bytes for the padded name, then its value, one blank, its unit and
        // the CR LF. The sum holds only while no name in the catalogue is longer than 20
        // characters, because longer names are not cut.
        expectedSize += 20 + window.text1[ch].size() + 1 + window.label1Caption[ch].size() + 2;
    }
    EXPECT_EQ(report.size(), expectedSize);
}

TEST_F(TlmReportTextTest, ChannelLinesPadTheNameToTwentyThenValueAndUnit) {
    // Whether a value has decimals depends on its channel: 12.9 in channel 3 is cut to 12, not
    // rounded to 13, while 41 in channel 6 becomes 41.00. 7.321 is written with two decimals as
    // 7.32.
    const std::pair<int, const char*> cases[] = {
        {0, "SW Mode             OPERATIONAL "},  // no unit: ends with the space
        {3, "NB Reset            12 "},
        {6, "NB TM               41.00 "},  // the caption's own blank is kept
        {13, "TRXVU TX Volt       7.32 V"},
        {21, "RX RSSI             -104.50 dBm"},
        {100, "Panel Temp 6        23 "},
    };
    const QList<QByteArray> lines = Lines(TlmReportText(window));
    ASSERT_EQ(lines.size(), kLineCount);
    for (const auto& [ch, line] : cases) {
        EXPECT_EQ(lines[3 + ch], QByteArray(line)) << "channel " << ch;
    }
}

TEST_F(TlmReportTextTest, WritesWhatTheGridHoldsNotTheStoredRecord) {
    // Blanks typed around a value are kept. The 13-character name is padded with seven blanks and
    // the value's own makes eight; at the end its blank and the separator make two before the V.
    window.text1[13] = QStringLiteral(" 7,3x typed ");
    // An empty value leaves nothing but its separator, so the unit follows after the padding and
    // one blank.
    window.text1[14] = QString();
    window.text1[18] = QStringLiteral("25\u00b0");  // one byte in the report
    // At exactly 20 characters there is no padding left and the value follows the name directly.
    // The longer name below is not cut but pushes its value to the right.
    window.option1Caption[40] = QStringLiteral("Twenty characters!!!");
    window.option1Caption[41] = QStringLiteral("More than twenty characters");
    window.text1[40] = QStringLiteral("1");
    window.text1[41] = QStringLiteral("2");
    window.label1Caption[41] = QStringLiteral("u");
    store.Slot(1).Values[13] = 9.99;  // never shown

    const QList<QByteArray> lines = Lines(TlmReportText(window));
    ASSERT_EQ(lines.size(), kLineCount);
    EXPECT_EQ(lines[3 + 13], QByteArray("TRXVU TX Volt        7,3x typed  V"));
    EXPECT_EQ(lines[3 + 14], QByteArray("TRXVU TX Curr        mA"));
    EXPECT_EQ(lines[3 + 18], QByteArray("PA Temp             25\xb0 C"));
    EXPECT_EQ(lines[3 + 40], QByteArray("Twenty characters!!!1 "));
    EXPECT_EQ(lines[3 + 41], QByteArray("More than twenty characters2 u"));
}

// A code no enumeration names is reported as its number, also when the
// record shown before had a name there.
TEST_F(TlmReportTextTest, UnknownEnumerationCodesAreReportedAsNumbers) {
    const std::pair<int, const char*> cases[] = {
        {0, "SW Mode             255 "},
        {1, "Last Reset Reason   127 "},
        {80, "Reset Cause         9 "},
    };
    TelemetryRecord& record = store.Slot(2);
    record.Values[0] = 255;
    record.Values[1] = 127;
    record.Values[80] = 9;
    // The fixture has already shown record 1, so this second call writes over fields that are
    // filled, among them OPERATIONAL in channel 0.
    ShowRecord(store, window, 2);
    const QList<QByteArray> lines = Lines(TlmReportText(window));
    ASSERT_EQ(lines.size(), kLineCount);
    for (const auto& [ch, line] : cases) {
        EXPECT_EQ(lines[3 + ch], QByteArray(line)) << "channel " << ch;
    }
}

TEST(TlmReportPathTest, ReplacesTheExtensionOfTheFileNameOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/sat.data/pass.kss", "/data/sat.data/pass.tlm"},
        {"/home/op/.local/share/pass.kss", "/home/op/.local/share/pass.tlm"},
        {"/logs/2021-02-03_orventa.kss", "/logs/2021-02-03_orventa.tlm"},
        {"/logs/pass.csv", "/logs/pass.tlm"},
        {"/logs/a.b.kss", "/logs/a.b.tlm"},
        {"/logs/noext", "/logs/noext.tlm"},
        {"/data/sat.data/noext", "/data/sat.data/noext.tlm"},
        {"quillet.tlm", "quillet.tlm"},
        {"pass.kss", "pass.tlm"},
        // A leading dot marks a hidden file, not an extension.
        {"/logs/.hidden", "/logs/.hidden.tlm"},
        {".hidden", ".hidden.tlm"},
        {"/logs/.hidden.kss", "/logs/.hidden.tlm"},
    };
    for (const auto& [current, report] : cases) {
        EXPECT_EQ(TlmReportPath(QString::fromLatin1(current)), QString::fromLatin1(report))
            << current;
    }
}

// Makes a folder the working folder for the life of the guard.
class WorkingFolder {
  public:
    // The old folder is read in the initializer, before the body changes it. The working folder
    // belongs to the whole process, so the destructor has to put it back, which also happens when
    // a failed ASSERT leaves the test early.
    explicit WorkingFolder(const QString& path) : previous_(QDir::currentPath()) {
        EXPECT_TRUE(QDir::setCurrent(path));
    }
    ~WorkingFolder() { QDir::setCurrent(previous_); }
    // A copy would put the old folder back when it ends, perhaps while the first guard is still
    // meant to hold.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    QString previous_;
};

// Each test gets a folder of its own, which QTemporaryDir removes afterwards, and a window with a
// known text in each channel. No record has to be shown for that, so the store serves only for its
// CurrentPath.
class WriteTlmFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        InitChannelCatalogue(window);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            window.text1[ch] = QString::number(ch);
        }
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    RecordStore store;
    InMemoryMainWindow window;
};

TEST_F(WriteTlmFileTest, BeforeAnyImportWritesQuilletTlmIntoTheWorkingFolder) {
    // The fixture's window already has values, so a new one stands for the state before any
    // import, with names and units but empty values.
    InMemoryMainWindow fresh;
    InitChannelCatalogue(fresh);
    // The default name has no folder, so without this guard the report would land wherever the
    // tests were started. The guard ends before the fixture does, so the folder is no longer the
    // working folder when it is removed.
    WorkingFolder working(dir.path());

    EXPECT_TRUE(WriteTlmFile(store, fresh));
    EXPECT_EQ(store.CurrentPath, QStringLiteral("quillet.tlm"));
    EXPECT_EQ(fresh.statusText, QStringLiteral("quillet.tlm has been written"));

    const QList<QByteArray> lines = Lines(ReadFile(Path("quillet.tlm")));
    ASSERT_EQ(lines.size(), kLineCount);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // With an empty value the line is the name padded to 20, the separating blank and the
        // unit.
        const QByteArray caption = QByteArray(Channel(ch).caption).leftJustified(20, ' ');
        EXPECT_EQ(lines[3 + ch], caption + ' ' + Channel(ch).unit) << ch;
    }

    // The name sticks: the next report goes to the same file.
    fresh.text1[13] = QStringLiteral("7.32");
    EXPECT_TRUE(WriteTlmFile(store, fresh));
    EXPECT_EQ(store.CurrentPath, QStringLiteral("quillet.tlm"));
    // The whole file is compared, so the second report must have replaced the first and not been
    // added to it.
    EXPECT_EQ(ReadFile(Path("quillet.tlm")), TlmReportText(fresh));
}

TEST_F(WriteTlmFileTest, WritesBesideTheInputAndReplacesAnEarlierReport) {
    store.CurrentPath = Path("pass.kss");
    {
        QFile earlier(Path("pass.tlm"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // The report is about a hundred short lines, far less than 20000 bytes. If the old file
        // were written over without being shortened, some of the x's would remain at its end and
        // the comparison below would fail.
        ASSERT_EQ(earlier.write(QByteArray(20000, 'x')), 20000);
    }

    EXPECT_TRUE(WriteTlmFile(store, window));
    EXPECT_EQ(ReadFile(Path("pass.tlm")), TlmReportText(window));
    EXPECT_EQ(window.statusText, Path("pass.tlm") + QStringLiteral(" has been written"));
    // CurrentPath still names the input after the report is written; only a store without a path
    // takes on the report's name.
    EXPECT_EQ(store.CurrentPath, Path("pass.kss"));
}

TEST_F(WriteTlmFileTest, AGivenReportPathWinsOverTheInputsFolder) {
    store.CurrentPath = Path("pass.kss");
    EXPECT_TRUE(WriteTlmFile(store, window, Path("out.txt")));
    EXPECT_EQ(ReadFile(Path("out.txt")), TlmReportText(window));
    // The given path replaces the derived one, so nothing may be written beside the input as well.
    EXPECT_FALSE(QFile::exists(Path("pass.tlm")));
    EXPECT_EQ(window.statusText, Path("out.txt") + QStringLiteral(" has been written"));
    EXPECT_EQ(store.CurrentPath, Path("pass.kss"));
}

TEST_F(WriteTlmFileTest, AReportThatCannotBeWrittenSaysWhereAndWhy) {
    // A folder under the report's own name blocks the write even for a user with all rights, as a
    // file cannot take its place.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.tlm")));
    struct Case {
        const char* currentName;
        const char* reportName;  // empty: beside the input
        const char* failingName;
    };
    const Case cases[] = {
        {"missing/pass.kss", "", "missing/pass.tlm"},
        {"pass.kss", "missing/out.tlm", "missing/out.tlm"},
        {"taken.kss", "", "taken.tlm"},  // a folder holds the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingName);
        store.CurrentPath = Path(c.currentName);
        // The status text is reset for each case, so a message left by the case before cannot pass
        // for this one's.
        window.statusText = QStringLiteral("earlier");
        // An empty path counts as none given, and the report's place is then derived from
        // CurrentPath.
        const QString report = c.reportName[0] != '\0' ? Path(c.reportName) : QString();

        EXPECT_FALSE(WriteTlmFile(store, window, report));
        const QString prefix = Path(c.failingName) + QStringLiteral(" could not be written: ");
        EXPECT_TRUE(window.statusText.startsWith(prefix)) << window.statusText.toStdString();
        // The prefix ends in a colon and a blank, so only a longer text shows that a reason
        // follows.
        EXPECT_GT(window.statusText.size(), prefix.size()) << "no reason given";
        EXPECT_FALSE(window.statusText.contains(QStringLiteral("has been written")));
        // Asks for a file and not just for the name, because taken.tlm does exist, as a folder.
        EXPECT_FALSE(QFileInfo(Path(c.failingName)).isFile());
    }
    // The missing folder must not be created just to make the write succeed.
    EXPECT_FALSE(QFileInfo::exists(Path("missing")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());  // no leftovers
}

// The disk fills while the report is written: the earlier report stays as it
// was, no part of the new one is left, and the status line says why.
TEST_F(WriteTlmFileTest, AFullDiskLeavesTheEarlierReportAndSaysWhy) {
    struct Case {
        const char* name;
        bool folderTakesNoNewFile;  // the report is then rewritten in place
    };
    const Case cases[] = {{"through a temporary file", false}, {"in place", true}};
    // The limit lies far below the report's size and above the earlier
    // report's, which can therefore be put back after a write in place.
    constexpr rlim_t kLimit = 1000;
    const QByteArray earlier(500, 'x');
    const QFile::Permissions openFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Leaving out the write right is what keeps new files from being made in the folder. Reading
    // and entering stay open to the group and to others, so that a user other than the owner can
    // still reach the report inside.
    const QFile::Permissions closedFolder = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, so something left behind by the first cannot show up in
        // the listing of the second.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString report = folder.filePath(QStringLiteral("pass.tlm"));
        {
            QFile file(report);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(earlier), earlier.size());
        }
        // Writable by anyone, the user nobody included.
        ASSERT_TRUE(QFile::setPermissions(report, QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ReadGroup | QFile::WriteGroup |
                                                      QFile::ReadOther | QFile::WriteOther));
        // The folder's rights are set only after the earlier report is in place, since a closed
        // folder would refuse that file as well.
        ASSERT_TRUE(QFile::setPermissions(folder.path(),
                                          c.folderTakesNoNewFile ? closedFolder : openFolder));
        store.CurrentPath = folder.filePath(QStringLiteral("pass.kss"));

        const testing::LimitedRun run = testing::RunUnderFileSizeLimit(
            kLimit,
            [&] {
                // The run hands back a single string, so the return value is put in front of the
                // status text. A failure reads "false", a blank, the path and the reason.
                const bool written = WriteTlmFile(store, window);
                return (written ? QStringLiteral("true ") : QStringLiteral("false ")) +
                       window.statusText;
            },
            c.folderTakesNoNewFile);
        // The folder is opened again before any check that could end the test, because
        // QTemporaryDir cannot remove the report from a folder closed to writing.
        ASSERT_TRUE(QFile::setPermissions(folder.path(), openFolder));

        ASSERT_TRUE(run.ran);
        const QString prefix =
            QStringLiteral("false ") + report + QStringLiteral(" could not be written: ");
        EXPECT_TRUE(run.text.startsWith(prefix)) << run.text.toStdString();
        EXPECT_TRUE(run.text.contains(testing::FileTooLargeText())) << run.text.toStdString();
        // Both cases must end with the 500 x's, although only the write in place has to put them
        // back.
        EXPECT_EQ(ReadFile(report), earlier);
        EXPECT_EQ(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({QStringLiteral("pass.tlm")}));
    }
}

}  // namespace
}  // namespace orventa
