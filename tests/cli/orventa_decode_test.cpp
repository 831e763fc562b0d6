#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <charconv>

#include "decoding/beacon_decoder.h"
#include "support/files.h"
#include "support/frames.h"

namespace orventa {
namespace {

using testing::KissDataFrame;
using testing::KissMillisecondTimestamp;
using testing::KissTextTimestamp;
using testing::PatternBeacon;

struct DecodeRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

DecodeRun Decode(const QStringList& args, const QString& locale = QStringLiteral("C")) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ORVENTA_DECODE_PATH), args);
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QList<QByteArray> Lines(const QByteArray& csv) {
    QList<QByteArray> lines = csv.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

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
    EXPECT_TRUE(help.out.contains("Examples:"));
    EXPECT_TRUE(help.out.contains("--display"));
}

// A log as stations really leave them: noise before the first delimiter, a
// frame before any timestamp, both timestamp forms, escaped delimiter bytes,
// a short frame, and a last frame cut off without its closing delimiter.
TEST_F(OrventaDecodeTest, DecodesAMessyLogEndToEnd) {
    auto escaped = PatternBeacon(1);
    testing::Put(escaped, 100, {0xC0, 0xDB, 0xDB, 0xDC});
    const std::vector<std::uint8_t> shortFrame(238, 0x55);
    const QByteArray log =
        QByteArray("garbage\x01\x02", 9) + KissDataFrame(PatternBeacon(0)) +
        KissTextTimestamp("2021-02-03 09:47:55.411 UTC") + KissDataFrame(escaped) +
        KissDataFrame(shortFrame) + KissMillisecondTimestamp(1612345675411ULL + 3600000) +
        KissDataFrame(PatternBeacon(2), '\x10') + KissDataFrame(PatternBeacon(3)).chopped(1);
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

    const struct {
        const char* rxTime;
        std::vector<std::uint8_t> frame;
    } expected[] = {
        {"", PatternBeacon(0)},
        {"2021-02-03 09:47:55.411 UTC", escaped},
        {"2021-02-03 10:47:55.411 UTC", PatternBeacon(2)},
    };
    for (int r = 0; r < 3; ++r) {
        const QList<QByteArray> fields = lines[r + 1].split(',');
        ASSERT_EQ(fields.size(), 2 + kChannelCount);
        EXPECT_EQ(fields[0], QByteArray::number(r + 1));
        EXPECT_EQ(fields[1], expected[r].rxTime);
        const auto values = testing::DecodedValues(expected[r].frame);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const QByteArray& text = fields[2 + ch];
            double parsed = 0;
            const auto result = std::from_chars(text.begin(), text.end(), parsed);
            ASSERT_EQ(result.ptr, text.end()) << text.constData();
            EXPECT_EQ(parsed, values[ch]) << "record " << r + 1 << " channel " << ch;
        }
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

TEST_F(OrventaDecodeTest, DisplayWritesTheGridTextsInTheUsersLocale) {
    auto frame = testing::BeaconFrame();
    testing::Put(frame, 38, {3});            // SW Mode OPERATIONAL
    testing::Put(frame, 92, {0x00, 0x00});   // Coil X Curr -515
    testing::Put(frame, 112, {0x04, 0x8F});  // Temp raw -0.24 -> -1
    const QString path = Write(QStringLiteral("one.kss"), KissDataFrame(frame));

    const QList<QByteArray> german =
        Lines(Decode({QStringLiteral("--display"), path}, QStringLiteral("de_DE.UTF-8")).out);
    ASSERT_EQ(german.size(), 2);
    EXPECT_TRUE(german[1].startsWith("1,,OPERATIONAL,FIRST START,"));
    EXPECT_TRUE(german[1].contains(",\"-515,00\","));  // quoted: holds the decimal comma
    EXPECT_TRUE(german[1].contains(",-1,"));

    const QList<QByteArray> values = Lines(Decode({path}, QStringLiteral("de_DE.UTF-8")).out);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[1].split(',')[2 + 30], "-515");  // stored values ignore the locale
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

TEST_F(OrventaDecodeTest, LiveModeDecodesLogsAndReconnects) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());

    QProcess decoder;
    decoder.start(QStringLiteral(ORVENTA_DECODE_PATH),
                  {QStringLiteral("--live"), address, QStringLiteral("--log-dir"), dir.path(),
                   QStringLiteral("--duration"), QStringLiteral("5")});
    ASSERT_TRUE(server.waitForNewConnection(10000));
    QTcpSocket* peer = server.nextPendingConnection();
    const QByteArray frames = KissDataFrame(PatternBeacon(1)) + KissDataFrame(PatternBeacon(2));
    peer->write(frames.left(100));  // a frame split over two writes
    peer->waitForBytesWritten(5000);
    QThread::msleep(200);
    peer->write(frames.mid(100));
    peer->waitForBytesWritten(5000);
    QThread::msleep(500);
    peer->disconnectFromHost();
    ASSERT_TRUE(server.waitForNewConnection(10000));  // it comes back on its own
    server.close();
    ASSERT_TRUE(decoder.waitForFinished(20000));

    EXPECT_EQ(decoder.exitCode(), 0);
    const QList<QByteArray> rows = Lines(decoder.readAllStandardOutput());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[1].startsWith("1,"));
    EXPECT_TRUE(rows[2].startsWith("2,"));
    EXPECT_TRUE(decoder.readAllStandardError().contains("connecting again in 1 s"));

    // The daily log reads back as the same two records.
    const QStringList logs = QDir(dir.path()).entryList({QStringLiteral("*_orventa.kss")});
    ASSERT_EQ(logs.size(), 1);
    const QList<QByteArray> logged = Lines(Decode({dir.filePath(logs[0])}).out);
    ASSERT_EQ(logged.size(), 3);
    EXPECT_EQ(logged[1].split(',').mid(2), rows[1].split(',').mid(2));
}

}  // namespace
}  // namespace orventa
