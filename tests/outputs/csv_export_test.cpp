/*
 * Checks the CSV output from a single field up to the whole export command. The row tests put
 * values into a RecordStore slot, append the row to a string and compare it with what
 * std::to_chars gives or with text written out by hand. The command tests run WriteCsvFileCommand
 * with a save dialog whose answer is fixed and a window held in memory, then look at the status
 * text and at what is on disk.
 */
#include "outputs/csv_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "decoding/in_memory_main_window.h"
#include "support/file_size_limit.h"

namespace orventa {
namespace {

// std::to_chars without a format or precision gives the shortest text that reads back as the same
// double. No double needs more than 24 characters in that form, so 32 are enough and the error
// code can be left alone. No null is written at the end, hence the string is built up to
// result.ptr.
std::string ShortestForm(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The whole numbers lie on both sides of the change of form: 99999 is written in full, while
// 100000 is shorter as 1e+05. Negative zero must keep its sign.
TEST(CsvOutput, ValuesAreWrittenInTheirShortestRoundTripForm) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -515.0,
                             99999.0,
                             -99999.0,
                             100000.0,
                             1000000.0,
                             4294967295.0,
                             0.1,
                             593.69019588,
                             -118.44184999999999,
                             1e-300,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    RecordStore store;
    for (double value : values) {
        // Every channel gets the same value, so it is enough to look at the last field of the row.
        store.Slot(1).Values.fill(value);
        std::string row;
        AppendCsvValueRow(row, store, 1);
        // The length leaves out the comma before the field and the line feed after it. For a row
        // ending in ",0.1" and a line feed, that gives 3 characters.
        const std::string field = row.substr(row.rfind(',') + 1, row.size() - row.rfind(',') - 2);
        EXPECT_EQ(field, ShortestForm(value)) << value;
    }
}

// Rows written one after the other with one memory: a value equal to the
// one above it is copied, everything else formatted anew. The cases that
// look alike but are not (0 and -0, 0.1 and 0.1 + 0.2 - 0.2) must not be
// taken for repeats.
TEST(CsvOutput, RepeatedValuesGiveTheSameTextAsFormattedOnes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // From row 1 to row 2 only the sign of zero changes in b, which == would not notice. Row 3
    // moves a by a few of the smallest steps a double can take. Rows 4 and 5 repeat a NaN, which
    // is unequal even to itself and must still come out as nan.
    const struct {
        double a, b, c;
        const char *textA, *textB, *textC;
    } rows[] = {
        {0.1, -0.0, 1e21, "0.1", "-0", "1e+21"},
        {0.1, 0.0, 1e21, "0.1", "0", "1e+21"},
        {0.1 + 0.2 - 0.2, 0.0, 123456.789, "0.10000000000000003", "0", "123456.789"},
        {0.1, -0.0, nan, "0.1", "-0", "nan"},
        {0.1, -0.0, nan, "0.1", "-0", "nan"},
    };
    RecordStore store;
    // The memory is made once, outside the loop, because it carries what the row above held. A new
    // one for each row would leave nothing to repeat, and the copying would go untested.
    CsvValueMemory memory;
    int n = 0;
    for (const auto& row : rows) {
        ++n;
        // The other channels hold 7.25 in each row, so from row 2 on repeated fields stand next to
        // changed ones.
        store.Slot(n).Values.fill(7.25);
        store.Slot(n).Values[10] = row.a;
        store.Slot(n).Values[11] = row.b;
        store.Slot(n).Values[100] = row.c;
        std::string out;
        AppendCsvValueRow(out, store, n, memory);

        std::vector<std::string> fields(kChannelCount, "7.25");
        fields[10] = row.textA;
        fields[11] = row.textB;
        fields[100] = row.textC;
        // The reception time is an empty field of its own, so row 1 begins "1,,7.25": one comma
        // from here and one from the first value.
        std::string expected = std::to_string(n) + ",";  // no reception time
        for (const std::string& field : fields) {
            expected += "," + field;
        }
        EXPECT_EQ(out, expected + "\n") << "row " << n;
    }
}

// In these cases a comma, a double quote, a line feed or a carriage return calls for quotes, and a
// quote inside is doubled. Blanks and colons do not, and an empty text stays an empty field
// without quotes.
TEST(CsvOutput, FieldsAreQuotedOnlyWhenTheyNeedIt) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2021-02-03 09:47:55.411 UTC", "2021-02-03 09:47:55.411 UTC"},
        {"-515,00", "\"-515,00\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"", ""},
        // Beyond ASCII: written as UTF-8, quoted only when it needs it.
        {"Temp \u00b0C", "Temp \xc2\xb0" "C"},
        {"\u00e9t\u00e9,x", "\"\xc3\xa9t\xc3\xa9,x\""},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendCsvField(out, QString::fromUtf8(c.text));
        EXPECT_EQ(out, c.expected);
    }
}

}  // namespace
}  // namespace orventa

namespace orventa {
namespace {

// The extension is looked for in the file name alone, so the dot in /logs.d does not count, nor
// does the one that begins .hidden. An input already ending in .csv would be proposed as its own
// output, hence the added _decoded. With no input, the folder given as second argument is used.
TEST(CsvExport, ProposesTheInputsNameWithoutEverOfferingTheInputItself) {
    const struct {
        const char* currentPath;
        const char* proposed;
    } cases[] = {
        {"/logs/2021-02-03_orventa.kss", "/logs/2021-02-03_orventa.csv"},
        {"/logs/pass.csv", "/logs/pass_decoded.csv"},
        {"/logs.d/noext", "/logs.d/noext.csv"},
        {"/logs/.hidden", "/logs/.hidden.csv"},
        {"", "/home/op/orventa-telemetry.csv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProposedCsvPath(QString::fromLatin1(c.currentPath), QStringLiteral("/home/op")),
                  QString::fromLatin1(c.proposed))
            << c.currentPath;
    }
}

// Plays the user at the save dialog: each call returns the answer given at construction, where
// std::nullopt stands for a cancelled dialog. The proposed paths are kept in asked, so a test can
// tell that no dialog was opened at all.
class FixedSaveDialog : public SaveFileDialog {
  public:
    explicit FixedSaveDialog(std::optional<QString> answer) : answer_(std::move(answer)) {}
    std::optional<QString> AskSavePath(const QString& proposedPath, const QString&) override {
        asked << proposedPath;
        return answer_;
    }
    QStringList asked;

  private:
    std::optional<QString> answer_;
};

// One store and one window go through four outcomes in turn, so each step also has to replace, or
// leave alone, the status text of the step before.
TEST(CsvExport, CommandReportsRowsOrTheReasonAndNeverLeavesAPartialFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordStore store;
    InMemoryMainWindow window;

    // Nothing to write: said, and no dialog.
    FixedSaveDialog unused(dir.filePath(QStringLiteral("never.csv")));
    WriteCsvFileCommand(store, window, unused);
    EXPECT_TRUE(unused.asked.isEmpty());
    EXPECT_EQ(window.statusText, QStringLiteral("Write CSV File: there is no record to write"));

    // Records count from 1, so a count of 2 covers slots 1 and 2.
    store.RecordCount = 2;
    store.Slot(1).RxTime = QStringLiteral("first");
    store.Slot(2).Values[5] = 17;
    const QString good = dir.filePath(QStringLiteral("out.csv"));
    FixedSaveDialog toGood(good);
    WriteCsvFileCommand(store, window, toGood);
    EXPECT_EQ(window.statusText, good + QStringLiteral(" has been written: 2 records"));
    QFile written(good);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray lines = written.readAll();
    // One line feed ends the header and one ends each of the two records.
    EXPECT_EQ(lines.count('\n'), 3);
    EXPECT_TRUE(lines.contains("\n1,first,0,"));
    // The empty field after the 2 is the reception time that was never set. Five zeros for
    // Values[0] to Values[4] follow, and then the 17 stored at index 5.
    EXPECT_TRUE(lines.contains("\n2,,0,0,0,0,0,17,0,"));

    // The folder "missing" does not exist, which makes the write fail whatever rights the user
    // running the test has.
    const QString bad = dir.filePath(QStringLiteral("missing/out.csv"));
    FixedSaveDialog toBad(bad);
    WriteCsvFileCommand(store, window, toBad);
    EXPECT_TRUE(window.statusText.startsWith(bad + QStringLiteral(" could not be written: ")))
        << window.statusText.toStdString();
    EXPECT_FALSE(QFile::exists(bad));

    // A cancelled dialog writes nothing and says nothing new.
    window.statusText = QStringLiteral("kept");
    FixedSaveDialog cancelled(std::nullopt);
    WriteCsvFileCommand(store, window, cancelled);
    EXPECT_EQ(window.statusText, QStringLiteral("kept"));
}

// The disk fills while the CSV is written: the file chosen keeps what it
// held, nothing else is left in its folder, and the status line says why.
TEST(CsvExport, AFullDiskLeavesTheChosenFileAsItWasAndSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    const QByteArray earlier = "an earlier export\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(earlier), earlier.size());
    }
    RecordStore store;
    store.RecordCount = 3;
    InMemoryMainWindow window;
    FixedSaveDialog dialog(path);

    // The header alone is longer than the limit.
    const testing::LimitedRun run = testing::RunUnderFileSizeLimit(1000, [&] {
        WriteCsvFileCommand(store, window, dialog);
        return window.statusText;
    });

    // The checks that follow read run.text, which is the status text the lambda returned, so they
    // mean something only if the limited run took place.
    ASSERT_TRUE(run.ran);
    EXPECT_TRUE(run.text.startsWith(path + QStringLiteral(" could not be written: ")))
        << run.text.toStdString();
    EXPECT_TRUE(run.text.contains(testing::FileTooLargeText())) << run.text.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier);
    // Hidden entries are listed too, because a temporary file left behind may have a name that
    // begins with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("out.csv")}));
}

}  // namespace
}  // namespace orventa
