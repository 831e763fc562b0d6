// The sample day of examples/: the generator still writes exactly the
// committed files, and orventa-decode tells the same day from both of them.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "cli/decode_run.h"

namespace orventa {
namespace {

using testing::Decode;
using testing::DecodeRun;
using testing::Lines;
using testing::RowValues;

const QString kExamples = QStringLiteral(ORVENTA_EXAMPLES_DIR);
const QString kKissLog = QStringLiteral("orventa-sample.kss");
const QString kSatnogsExport = QStringLiteral("orventa-sample-satnogs.csv");
constexpr int kBeacons = 288;  // one every 5 minutes of 2026-06-21

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

TEST(SampleData, GeneratorWritesTheCommittedFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("examples"));  // created by the generator
    QProcess generator;
    generator.start(QStringLiteral(ORVENTA_MAKE_SAMPLES_PATH), {out});
    ASSERT_TRUE(generator.waitForFinished(testing::kProcessWaitMs));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().constData();

    for (const QString& name : {kKissLog, kSatnogsExport}) {
        const QByteArray generated = ReadAll(QDir(out).filePath(name));
        const QByteArray committed = ReadAll(QDir(kExamples).filePath(name));
        const auto differ =
            std::mismatch(generated.begin(), generated.end(), committed.begin(), committed.end());
        EXPECT_TRUE(generated == committed)
            << name.toStdString() << ": " << generated.size() << " bytes generated, "
            << committed.size() << " committed, first difference at byte "
            << (differ.first - generated.begin())
            << ". Regenerate with: cmake --build BUILD --target orventa_make_samples && "
               "BUILD/bin/orventa_make_samples examples";
    }
}

// Both files decoded once for all the tests below.
class SampleDecode : public ::testing::Test {
  protected:
    struct Decoded {
        DecodeRun kiss;
        DecodeRun satnogs;
        std::vector<std::vector<double>> kissValues;  // per record, the 101 stored values
    };
    static void SetUpTestSuite() {
        decoded = new Decoded{Decode({QDir(kExamples).filePath(kKissLog)}),
                              Decode({QDir(kExamples).filePath(kSatnogsExport)}),
                              {}};
        for (const QByteArray& row : Rows(decoded->kiss)) {
            decoded->kissValues.push_back(RowValues(row));
        }
    }
    static void TearDownTestSuite() {
        delete decoded;
        decoded = nullptr;
    }

    static QList<QByteArray> Rows(const DecodeRun& run) { return Lines(run.out).mid(1); }
    // Stored value of a channel in record n of the KISS log.
    static double Value(int record, int channel) {
        return decoded->kissValues.at(static_cast<std::size_t>(record - 1))
            .at(static_cast<std::size_t>(channel));
    }

    static Decoded* decoded;
};
SampleDecode::Decoded* SampleDecode::decoded = nullptr;

// The export lists the beacons newest first and the import counts from the
// last line up, so both give the day oldest first. Only the reception time
// differs: the log's carries thousandths and " UTC", the export's stops at
// the second.
TEST_F(SampleDecode, KissLogAndSatnogsExportGiveTheSameRecords) {
    const DecodeRun& kiss = decoded->kiss;
    const DecodeRun& satnogs = decoded->satnogs;
    ASSERT_EQ(kiss.exitCode, 0) << kiss.err.constData();
    ASSERT_EQ(satnogs.exitCode, 0) << satnogs.err.constData();
    const QList<QByteArray> header = Lines(kiss.out).value(0).split(',');
    EXPECT_EQ(Lines(kiss.out).value(0), Lines(satnogs.out).value(0));
    const QList<QByteArray> kissRows = Rows(kiss);
    const QList<QByteArray> satnogsRows = Rows(satnogs);
    ASSERT_EQ(kissRows.size(), kBeacons);
    ASSERT_EQ(satnogsRows.size(), kBeacons);

    const QRegularExpression thousandths(QStringLiteral("^\\.\\d{3} UTC$"));
    for (int i = 0; i < kBeacons; ++i) {
        QList<QByteArray> k = kissRows[i].split(',');
        QList<QByteArray> s = satnogsRows[i].split(',');
        ASSERT_EQ(k.size(), 103) << "record " << i + 1;
        ASSERT_EQ(s.size(), 103) << "record " << i + 1;
        const QByteArray kissTime = k.takeAt(1);
        const QByteArray satnogsTime = s.takeAt(1);
        EXPECT_EQ(satnogsTime.size(), 19) << "record " << i + 1;
        EXPECT_TRUE(kissTime.startsWith(satnogsTime) &&
                    thousandths.match(QString::fromLatin1(kissTime.mid(19))).hasMatch())
            << "record " << i + 1 << ": " << kissTime.constData() << " | "
            << satnogsTime.constData();
        const auto differ = std::mismatch(k.begin(), k.end(), s.begin(), s.end());
        if (differ.first != k.end()) {
            const qsizetype field = differ.first - k.begin();
            ADD_FAILURE() << "record " << i + 1 << ", "
                          << header.value(field == 0 ? 0 : field + 1).constData() << ": "
                          << differ.first->constData() << " from the log, "
                          << differ.second->constData() << " from the export";
        }
    }
    EXPECT_EQ(kissRows.first().split(',').value(1), "2026-06-21 00:02:17.350 UTC");
    EXPECT_EQ(satnogsRows.first().split(',').value(1), "2026-06-21 00:02:17");
    EXPECT_EQ(satnogsRows.last().split(',').value(1), "2026-06-21 23:57:17");
}

// Values worked out by hand from the frame bytes of the committed export and
// the decoder's formulas; the decoder computes in doubles, hence the margin.
TEST_F(SampleDecode, RecordsHoldTheHandComputedValues) {
    struct Case {
        int record;
        int channel;
        double expected;
        const char* how;
    };
    const Case cases[] = {
        {1, 44, 7.990234375, "Batt Volt In: bytes 120-121 1F F6 = 8182; 8182 x 125/128/1000"},
        {1, 13, 7.96904, "TRXVU TX Volt: group 67 66 11 74, H = 0x661 = 1633; x 0.00488"},
        {1, 18, 18.06635, "PA Temp: group 73 00 19 0B, L = 0x90B = 2315; x -0.07669 + 195.6037"},
        {1, 99, -19.77734375, "Panel Temp 5: bytes 230-233 FF FF B0 E4 = -20252; / 1024"},
        {1, 81, 1732542, "Uptime: bytes 184-187 00 1A 6F BE"},
        {288, 81, 1818642, "Uptime: bytes 184-187 00 1B C0 12, 287 x 300 s later"},
        {5, 45, 146484.375, "Batt Curr In: bytes 122-123 01 E0 = 480; 1000 x (480 x 3125/10240)"},
        {14, 45, 0, "Batt Curr In in eclipse: bytes 122-123 00 00"},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Value(c.record, c.channel), c.expected, 1e-9)
            << "record " << c.record << ", " << c.how;
    }
}

// The orbit of the sample: sunrise at 23:55:00 the day before, 94.6 minutes
// per orbit, 35.2 of them in the Earth's shadow.
bool Sunlit(int record) {
    constexpr int kOrbit = 5676;
    constexpr int kShadow = 2112;
    const int second = 137 + 300 * (record - 1);  // 00:02:17, then every 5 minutes
    return (second + 300) % kOrbit < kOrbit - kShadow;
}

TEST_F(SampleDecode, SunlightChargesTheBatteryAndWarmsThePanels) {
    // The charge current flows exactly while the Sun shines.
    for (int record = 1; record <= kBeacons; ++record) {
        EXPECT_EQ(Value(record, 45) > 0, Sunlit(record)) << "Batt Curr In, record " << record;
    }
    // 00:22:17 in sunlight against 01:07:17 in eclipse (sunset 00:54:24).
    ASSERT_TRUE(Sunlit(5));
    ASSERT_FALSE(Sunlit(14));
    for (const int channel : {93, 99}) {  // Photodiode 5 and Panel Temp 5, on the zenith face
        EXPECT_GT(Value(5, channel), Value(14, channel)) << "channel " << channel;
    }
    EXPECT_GT(Value(5, 99), 0);
    EXPECT_LT(Value(14, 99), 0);
    // The battery, charged at the end of daylight (00:52:17), has sagged by
    // the end of the night (01:27:17).
    ASSERT_TRUE(Sunlit(11) && !Sunlit(12) && !Sunlit(18) && Sunlit(19));
    EXPECT_GT(Value(11, 44), Value(18, 44) + 0.2);
}

}  // namespace
}  // namespace orventa
