// orventa-decode on files: CSV, display texts, TLM reports.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "decode_run.h"
#include "decoding/record_store.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

using testing::Decode;
using testing::DecodeRun;
using testing::KissDataFrame;
using testing::KissMillisecondTimestamp;
using testing::KissTextTimestamp;
using testing::KnownBeacon;
using testing::KnownValues;
using testing::Lines;
using testing::PatternBeacon;

class OrventaDecodeTest : public ::testing::Test {
  protected:
    QString Write(const QString& name, const QByteArray& content) {
        return testing::WriteFile(dir, name, content);
    }
    QTemporaryDir dir;
};

TEST_F(OrventaDecodeTest, UsageErrorsAndHelp) {
    const DecodeRun none = Decode({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.contains("no file given"));
    EXPECT_TRUE(none.err.contains("Usage:"));

    const DecodeRun unknown = Decode({QStringLiteral("--bogus"), QStringLiteral("x.kss")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.out.isEmpty());

    const DecodeRun help = Decode({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(Lines(help.out).value(0), "Usage: orventa-decode [options] FILE...");
    EXPECT_TRUE(help.out.contains("Examples:"));
    EXPECT_TRUE(help.out.contains("--display"));

    const DecodeRun version = Decode({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("orventa-decode 0.")) << version.out.toStdString();
}

// A log that comes through a pipe is read to its end like a file: "-" for
// standard input, and a path that names a pipe.
TEST_F(OrventaDecodeTest, ReadsLogsFromPipes) {
    const QByteArray log = KissDataFrame(KnownBeacon(1)) + KissDataFrame(KnownBeacon(2));
    const DecodeRun fromFile = Decode({Write(QStringLiteral("log.kss"), log)});
    ASSERT_EQ(Lines(fromFile.out).size(), 3);

    QProcess fromStdin;
    fromStdin.start(QStringLiteral(ORVENTA_DECODE_PATH), {QStringLiteral("-")});
    fromStdin.write(log);
    fromStdin.closeWriteChannel();
    ASSERT_TRUE(fromStdin.waitForFinished(testing::kProcessWaitMs));
    EXPECT_EQ(fromStdin.exitCode(), 0) << fromStdin.readAllStandardError().constData();
    EXPECT_EQ(fromStdin.readAllStandardOutput(), fromFile.out);

    // /dev/stdin is the pipe itself: no size to go by.
    QProcess throughShell;
    throughShell.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("cat \"$1\" | \"$2\" /dev/stdin"),
                        QStringLiteral("sh"), dir.filePath(QStringLiteral("log.kss")),
                        QStringLiteral(ORVENTA_DECODE_PATH)});
    ASSERT_TRUE(throughShell.waitForFinished(testing::kProcessWaitMs));
    EXPECT_EQ(throughShell.readAllStandardOutput(), fromFile.out);
}

// Rows are written while the log is still being read; every row is there,
// in order, also past a full store.
TEST_F(OrventaDecodeTest, WritesEveryRowInOrderUpToAFullStore) {
    QByteArray log;
    for (std::uint32_t i = 1; i <= kRecordCapacity + 2; ++i) {
        log += KissDataFrame(KnownBeacon(i));
    }
    const DecodeRun run = Decode({Write(QStringLiteral("full.kss"), log)});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.err.contains("The record store is full at 10000 records"));
    const QList<QByteArray> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1 + kRecordCapacity);
    for (const int n : {1, 255, 256, 257, 4097, kRecordCapacity}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(lines[n].startsWith(QByteArray::number(n) + ','));
        const std::vector<double> values = testing::RowValues(lines[n]);
        const auto expected = KnownValues(static_cast<std::uint32_t>(n));
        EXPECT_EQ(values, std::vector<double>(expected.begin(), expected.end()));
    }
}

// A log as stations really leave them: noise before the first delimiter, a
// frame before any timestamp, both timestamp forms, escaped delimiter bytes,
// a short frame, and a last frame cut off without its closing delimiter.
TEST_F(OrventaDecodeTest, DecodesAMessyLogEndToEnd) {
    constexpr std::uint32_t kEscapedCount = 0xC0DBDCDD;  // C0 DB DC DD in the frame
    const std::vector<std::uint8_t> shortFrame(238, 0x55);
    const QByteArray log = QByteArray("garbage\x01\x02", 9) + KissDataFrame(KnownBeacon(0)) +
                           KissTextTimestamp("2021-02-03 09:47:55.411 UTC") +
                           KissDataFrame(KnownBeacon(kEscapedCount)) + KissDataFrame(shortFrame) +
                           KissMillisecondTimestamp(1612345675411ULL + 3600000) +
                           KissDataFrame(KnownBeacon(2), '\x10') +
                           KissDataFrame(KnownBeacon(3)).chopped(1);
    const QString path = Write(QStringLiteral("log.kss"), log);

    const DecodeRun run = Decode({path});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.err.isEmpty());
    const QList<QByteArray> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4);  // header and three records

    const QList<QByteArray> header = lines[0].split(',');
    ASSERT_EQ(header.size(), 2 + kChannelCount);
    EXPECT_EQ(header[0], "record");
    EXPECT_EQ(header[1], "rx_time");
    EXPECT_EQ(header[2 + 11], "11 RF refl Pow TX [mW]");
    EXPECT_EQ(header[2 + 18], "18 PA Temp [C]");
    EXPECT_EQ(header[2 + 27], "27 PA Temp [C]");  // repeated captions, unique by number
    EXPECT_EQ(QSet<QByteArray>(header.begin(), header.end()).size(), header.size());

    // The values come from the table worked out by hand.
    const struct {
        const char* rxTime;
        std::uint32_t count;
    } expected[] = {
        {"", 0},
        {"2021-02-03 09:47:55.411 UTC", kEscapedCount},
        {"2021-02-03 10:47:55.411 UTC", 2},
    };
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r + 1);
        const QList<QByteArray> fields = lines[r + 1].split(',');
        ASSERT_EQ(fields.size(), 2 + kChannelCount);
        EXPECT_EQ(fields[0], QByteArray::number(r + 1));
        EXPECT_EQ(fields[1], expected[r].rxTime);
        const auto values = KnownValues(expected[r].count);
        EXPECT_EQ(testing::RowValues(lines[r + 1]),
                  std::vector<double>(values.begin(), values.end()));
    }
}

TEST_F(OrventaDecodeTest, SortsFilesIgnoringCaseAndReportsUnreadableOnes) {
    const QString b =
        Write(QStringLiteral("b.kss"),
              KissTextTimestamp("2021-02-04 00:00:01.000 UTC") + KissDataFrame(PatternBeacon(5)));
    const QString a =
        Write(QStringLiteral("A.kss"),
              KissTextTimestamp("2021-02-03 00:00:01.000 UTC") + KissDataFrame(PatternBeacon(4)));
    const QString missing = dir.filePath(QStringLiteral("missing.kss"));

    const DecodeRun run = Decode({b, missing, a});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(missing.toLocal8Bit())) << run.err.constData();
    const QList<QByteArray> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("1,2021-02-03 00:00:01.000 UTC,"));
    EXPECT_TRUE(lines[2].startsWith("2,2021-02-04 00:00:01.000 UTC,"));
}

struct LocaleCase {
    const char* locale;
    char decimalMark;
};

// The user's locale chooses the decimal mark of the texts and nothing else:
// no minus sign U+2212 (Swedish) or Arabic digits in the CSV or in the TLM
// report, which holds one byte per character. The stored values never
// follow the locale.
TEST_F(OrventaDecodeTest, DisplayTextsAndReportsTakeOnlyTheDecimalMarkFromTheLocale) {
    const QString path = Write(QStringLiteral("one.kss"), KissDataFrame(KnownBeacon()));
    const QByteArray valuesInC = Decode({path}).out;
    const LocaleCase cases[] = {
        {"C", '.'},
        {"de_DE.UTF-8", ','},
        {"sv_SE.UTF-8", ','},
        {"ar_EG.UTF-8", '.'},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.locale);
        const QString locale = QString::fromLatin1(c.locale);
        // The grid's texts as the table has them, with the locale's mark;
        // a field holding a comma is quoted.
        QByteArray row = "1,";
        for (const testing::ChannelCase& channel : testing::KnownChannelCases()) {
            QByteArray text(channel.text);
            text.replace('.', c.decimalMark);
            row += ',' + (text.contains(',') ? '"' + text + '"' : text);
        }

        const QList<QByteArray> display =
            Lines(Decode({QStringLiteral("--display"), path}, locale).out);
        ASSERT_EQ(display.size(), 2);
        EXPECT_EQ(display[1], row);
        EXPECT_EQ(Decode({path}, locale).out, valuesInC);

        const QString report = dir.filePath(QStringLiteral("report.tlm"));
        ASSERT_EQ(Decode({QStringLiteral("--tlm"), QStringLiteral("1"), QStringLiteral("--output"),
                          report, path},
                         locale)
                      .exitCode,
                  0);
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.contains(QByteArray("\r\nCoil Z Curr         -374") + c.decimalMark +
                                  "11 mA\r\n"));
        EXPECT_FALSE(text.contains('?'));
    }
}

// SW Mode sits in byte 38: after a record in INIT, one whose code no name
// belongs to shows its number, in the display texts and in the report.
TEST_F(OrventaDecodeTest, UnknownEnumerationCodesShowAsNumbers) {
    auto known = testing::BeaconFrame();
    testing::Put(known, 38, {0});  // INIT
    auto unknown = testing::BeaconFrame();
    testing::Put(unknown, 38, {255});
    const QString log = Write(QStringLiteral("modes.kss"),
                              KissDataFrame(known) + KissDataFrame(unknown));

    const DecodeRun display = Decode({QStringLiteral("--display"), log});
    ASSERT_EQ(display.exitCode, 0) << display.err.constData();
    const QList<QByteArray> lines = Lines(display.out);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].split(',').value(2), "INIT");
    EXPECT_EQ(lines[2].split(',').value(2), "255");

    const QString report = dir.filePath(QStringLiteral("modes.tlm"));
    ASSERT_EQ(Decode({QStringLiteral("--tlm"), QStringLiteral("2"), log}).exitCode, 0);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().split('\n').value(3), "SW Mode             255 \r");
}

TEST_F(OrventaDecodeTest, DecodesSatnogsExportsWithoutChangingThem) {
    // An LF-only export, newest frame first, as stations download them.
    const QByteArray newest = testing::SatnogsLine("2024-03-10 09:53:33", PatternBeacon(2));
    const QByteArray oldest = testing::SatnogsLine("2024-03-10 09:53:03", PatternBeacon(1));
    const QByteArray content = newest + "\n" + oldest + "\n";
    const QString csv = Write(QStringLiteral("pass.csv"), content);

    const DecodeRun run = Decode({csv});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QList<QByteArray> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("1,2024-03-10 09:53:03,"));  // the last line comes first
    EXPECT_TRUE(lines[2].startsWith("2,2024-03-10 09:53:33,"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);  // never rewritten
}

TEST_F(OrventaDecodeTest, WritesTheTlmReportOfOneRecord) {
    auto frame = testing::BeaconFrame();
    testing::Put(frame, 38, {4});  // SW Mode SAFE
    const QString log = Write(QStringLiteral("2021-02-03_orventa.kss"),
                              KissDataFrame(PatternBeacon(1)) + KissDataFrame(frame));

    const DecodeRun run = Decode({QStringLiteral("--tlm"), QStringLiteral("2"), log});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.out.isEmpty());
    const QString report = dir.filePath(QStringLiteral("2021-02-03_orventa.tlm"));
    EXPECT_TRUE(run.err.contains((report + QStringLiteral(" has been written")).toLocal8Bit()));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 105);  // 104 lines, each ended by CR LF
    EXPECT_EQ(lines[3], "SW Mode             SAFE \r");

    const QString elsewhere = dir.filePath(QStringLiteral("out.tlm"));
    EXPECT_EQ(Decode({QStringLiteral("--tlm"), QStringLiteral("1"), QStringLiteral("--output"),
                      elsewhere, log})
                  .exitCode,
              0);
    EXPECT_TRUE(QFile::exists(elsewhere));

    const DecodeRun missing = Decode({QStringLiteral("--tlm"), QStringLiteral("3"), log});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("no record 3"));
}

// A log read from standard input has no folder to put the report beside:
// --output names where it goes, "-" for standard output.
TEST_F(OrventaDecodeTest, TlmReportOfStandardInputNeedsOutput) {
    auto frame = testing::BeaconFrame();
    testing::Put(frame, 38, {4});  // SW Mode SAFE
    const QByteArray log = KissDataFrame(frame);
    const auto run = [&](const QStringList& args) {
        QProcess process;
        process.setProcessEnvironment(testing::EnvironmentWithLocale(QStringLiteral("C")));
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(ORVENTA_DECODE_PATH), args);
        process.write(log);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(testing::kProcessWaitMs));
        return DecodeRun{process.exitCode(), process.readAllStandardOutput(),
                         process.readAllStandardError()};
    };

    const DecodeRun refused = run({QStringLiteral("--tlm"), QStringLiteral("1"), QStringLiteral("-")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.startsWith("orventa-decode: --tlm with standard input (-) needs "
                                       "--output PATH"))
        << refused.err.constData();

    const DecodeRun toStdout = run({QStringLiteral("--tlm"), QStringLiteral("1"),
                                    QStringLiteral("--output"), QStringLiteral("-"),
                                    QStringLiteral("-")});
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err.constData();
    EXPECT_TRUE(toStdout.err.isEmpty()) << toStdout.err.constData();
    const QList<QByteArray> lines = toStdout.out.split('\n');
    ASSERT_EQ(lines.size(), 105);  // 104 lines, each ended by CR LF
    EXPECT_TRUE(lines[0].startsWith("ORVENTA Telemetry Decoder")) << lines[0].constData();
    EXPECT_EQ(lines[3], "SW Mode             SAFE \r");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("-"))));
}

}  // namespace
}  // namespace orventa
