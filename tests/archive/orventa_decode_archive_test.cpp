// orventa-decode --archive, --from and --to, run as a user would.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cli/decode_run.h"
#include "support/frames.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

using testing::Decode;
using testing::DecodeRun;
using testing::Lines;

const QString kSampleLog = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day.kss");
const QString kSampleExport = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day-satnogs.csv");

QStringList Db(const QTemporaryDir& dir) {
    return {QStringLiteral("--db"), dir.filePath(QStringLiteral("archive.sqlite"))};
}

QByteArray LastLine(const QByteArray& text) {
    const QList<QByteArray> lines = Lines(text);
    return lines.isEmpty() ? QByteArray() : lines.last();
}

// The range of the whole sample day prints what orventa-decode prints for
// the log, byte for byte: the log's times are those the archive keeps, with
// " UTC" behind them as the program's own logs have it.
TEST(OrventaDecodeArchiveTest, RangeOfTheArchivedLogIsTheLogsCsv) {
    QTemporaryDir dir;
    const DecodeRun archived =
        Decode(Db(dir) + QStringList{QStringLiteral("--archive"), kSampleLog});
    ASSERT_EQ(archived.exitCode, 0) << archived.err.toStdString();
    EXPECT_EQ(LastLine(archived.err), "orventa-decode: 288 frames read, 288 new");

    const DecodeRun range =
        Decode(Db(dir) + QStringList{QStringLiteral("--from"), QStringLiteral("2026-06-21"),
                                     QStringLiteral("--to"), QStringLiteral("2026-06-21")});
    ASSERT_EQ(range.exitCode, 0) << range.err.toStdString();
    const DecodeRun direct = Decode({kSampleLog});
    ASSERT_EQ(direct.exitCode, 0);
    EXPECT_EQ(range.out, direct.out);
    EXPECT_TRUE(range.err.isEmpty()) << range.err.toStdString();
}

// The export gives its times to the second: the archive keeps them with
// ".000", so the rx_time column is the one that differs from
// orventa-decode's CSV of the export; every other byte is the same.
TEST(OrventaDecodeArchiveTest, RangeOfTheArchivedExportDiffersInTheTimesOnly) {
    QTemporaryDir dir;
    const DecodeRun archived =
        Decode(Db(dir) + QStringList{QStringLiteral("--archive"), kSampleExport});
    ASSERT_EQ(archived.exitCode, 0) << archived.err.toStdString();
    const DecodeRun range =
        Decode(Db(dir) + QStringList{QStringLiteral("--from"), QStringLiteral("2026-06-21")});
    ASSERT_EQ(range.exitCode, 0) << range.err.toStdString();
    const DecodeRun direct = Decode({kSampleExport});
    ASSERT_EQ(direct.exitCode, 0);
    const QList<QByteArray> rangeLines = Lines(range.out);
    QList<QByteArray> expected = Lines(direct.out);
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QList<QByteArray> fields = expected[i].split(',');
        fields[1] += ".000 UTC";
        expected[i] = fields.join(',');
    }
    EXPECT_EQ(rangeLines, expected);
    ASSERT_GT(rangeLines.size(), 1);
    EXPECT_TRUE(rangeLines[1].startsWith("1,2026-06-21 00:02:17.000 UTC,"));
}

// The second run of the same frames, from the same log or from the export
// of the same receptions, finds them all archived.
TEST(OrventaDecodeArchiveTest, SecondRunAddsNothing) {
    const QString seconds[] = {kSampleLog, kSampleExport};
    for (const QString& second : seconds) {
        SCOPED_TRACE(second.toStdString());
        QTemporaryDir dir;
        ASSERT_EQ(Decode(Db(dir) + QStringList{QStringLiteral("--archive"), kSampleLog}).exitCode,
                  0);
        const DecodeRun again = Decode(Db(dir) + QStringList{QStringLiteral("--archive"), second});
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        EXPECT_EQ(again.err, "orventa-decode: 288 frames read, 0 new\n");
    }
}

// The bundled sample holds simulated beacons: archiving it archives nothing
// and says so, whether alone or among a station's own files, which are
// archived as ever.
TEST(OrventaDecodeArchiveTest, TheSampleIsNeverArchived) {
    const QString sampleLog = QStringLiteral(ORVENTA_EXAMPLES_DIR "/orventa-sample.kss");
    const QString sampleExport = QStringLiteral(ORVENTA_EXAMPLES_DIR "/orventa-sample-satnogs.csv");
    QTemporaryDir dir;
    const DecodeRun samples =
        Decode(Db(dir) + QStringList{QStringLiteral("--archive"), sampleLog, sampleExport});
    EXPECT_EQ(samples.exitCode, 0) << samples.err.toStdString();
    EXPECT_EQ(samples.err,
              "orventa-decode: " + sampleLog.toUtf8() +
                  ": sample data (simulated beacons), not archived or shared\n"
                  "orventa-decode: " +
                  sampleExport.toUtf8() +
                  ": sample data (simulated beacons), not archived or shared\n"
                  "orventa-decode: 0 frames read, 0 new\n");

    const DecodeRun mixed =
        Decode(Db(dir) + QStringList{QStringLiteral("--archive"), sampleLog, kSampleExport});
    EXPECT_EQ(mixed.exitCode, 0) << mixed.err.toStdString();
    EXPECT_EQ(LastLine(mixed.err), "orventa-decode: 288 frames read, 288 new");
}

// The same passes heard by two stations: the second station's export adds
// its receptions, not beacons, and once only. An export of an unknown
// station in the seconds of known receptions is taken for them.
TEST(OrventaDecodeArchiveTest, AnotherStationsExportAddsReceptionsNotBeacons) {
    QTemporaryDir dir;
    const QStringList archive = Db(dir) + QStringList{QStringLiteral("--archive")};
    const QStringList asDk = {QStringLiteral("--station"), QStringLiteral("DK0XYZ")};
    const QStringList asOk = {QStringLiteral("--station"), QStringLiteral("OK2ABC")};
    EXPECT_EQ(Decode(archive + asDk + QStringList{kSampleLog}).err,
              "orventa-decode: 288 frames read, 288 new\n");
    EXPECT_EQ(Decode(archive + asOk + QStringList{kSampleExport}).err,
              "orventa-decode: 288 frames read, 288 new\n");
    EXPECT_EQ(Decode(archive + asOk + QStringList{kSampleExport}).err,
              "orventa-decode: 288 frames read, 0 new\n");
    EXPECT_EQ(Decode(archive + QStringList{kSampleExport}).err,
              "orventa-decode: 288 frames read, 0 new\n");
    // Each beacon once: the range holds the day's 288 rows.
    const DecodeRun day = Decode(Db(dir) + QStringList{QStringLiteral("--from"),
                                                       QStringLiteral("2026-06-21"),
                                                       QStringLiteral("--to"),
                                                       QStringLiteral("2026-06-21")});
    EXPECT_EQ(day.exitCode, 0) << day.err.toStdString();
    EXPECT_EQ(Lines(day.out).size(), 289);
}

struct UsageCase {
    const char* name;
    QStringList args;
};

TEST(OrventaDecodeArchiveTest, MisusedOptionsAreUsageErrors) {
    const UsageCase cases[] = {
        {"archive without files", {QStringLiteral("--archive")}},
        {"range with files", {QStringLiteral("--from"), QStringLiteral("2026-06-21"), kSampleLog}},
        {"no such day", {QStringLiteral("--to"), QStringLiteral("2026-02-30")}},
        {"hour without minutes", {QStringLiteral("--from"), QStringLiteral("2026-06-21 10")}},
        {"archive with --tlm",
         {QStringLiteral("--archive"), QStringLiteral("--tlm"), QStringLiteral("1"), kSampleLog}},
        {"db alone", {QStringLiteral("--db"), QStringLiteral("x.sqlite"), kSampleLog}},
        {"station without archive", {QStringLiteral("--station"), QStringLiteral("OK2ABC"), kSampleLog}},
        {"station with a range",
         {QStringLiteral("--station"), QStringLiteral("OK2ABC"), QStringLiteral("--from"),
          QStringLiteral("2026-06-21")}},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeRun run = Decode(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("orventa-decode: ")) << run.err.toStdString();
    }
}

// Runs orventa-decode as the user nobody, whom file permissions bind even
// when the tests run as root.
DecodeRun DecodeAsNobody(const QStringList& args) {
    QProcess process;
    process.setProcessEnvironment(testing::EnvironmentWithLocale(QStringLiteral("C")));
    process.setChildProcessModifier([] {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
            const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
                ::_exit(125);
            }
        }
    });
    process.start(QStringLiteral(ORVENTA_DECODE_PATH), args);
    process.waitForFinished(testing::kProcessWaitMs);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

struct ReadOnlyCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
};

// An archive that cannot be written takes no frames: the run says why and
// ends with 1, and the file is as it was. Reading a range still works.
TEST(OrventaDecodeArchiveTest, ReadOnlyArchiveIsAnError) {
    const ReadOnlyCase cases[] = {
        {"read-only file", 0777, 0444},
        {"read-only folder", 0555, 0666},
    };
    for (const ReadOnlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString folder = dir.filePath(QStringLiteral("archive"));
        const QString path = folder + QStringLiteral("/archive.sqlite");
        const QStringList db{QStringLiteral("--db"), path};
        const QStringList log{QStringLiteral("--archive"), kSampleLog};
        ASSERT_EQ(Decode(db + log).exitCode, 0);
        const QStringList day{QStringLiteral("--from"), QStringLiteral("2026-06-21")};
        const DecodeRun csv = Decode(db + day);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.fileMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);

        const DecodeRun refused =
            DecodeAsNobody(db + QStringList{QStringLiteral("--archive"), kSampleExport});
        const DecodeRun read = DecodeAsNobody(db + day);
        ::chmod(QFile::encodeName(folder).constData(), 0755);

        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.startsWith("orventa-decode: cannot open the archive " +
                                           QFile::encodeName(path)))
            << refused.err.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
        EXPECT_EQ(read.out, csv.out);
    }
}

TEST(OrventaDecodeArchiveTest, MissingFolderIsCreatedAndUnreadableFileNamed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/archive.sqlite"));
    const DecodeRun run = Decode({QStringLiteral("--db"), path, QStringLiteral("--archive"),
                                  kSampleLog, dir.filePath(QStringLiteral("missing.kss"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("cannot read " +
                                 QFile::encodeName(dir.filePath(QStringLiteral("missing.kss")))))
        << run.err.toStdString();
    EXPECT_EQ(LastLine(run.err), "orventa-decode: 288 frames read, 288 new");
    EXPECT_TRUE(QFile::exists(path));
}

// Decoding files never loads Qt SQL: only orventa-decode-archive links it.
TEST(OrventaDecodeArchiveTest, DecoderNeedsNoQtSql) {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"),
                  {QStringLiteral("--dynamic"), QStringLiteral(ORVENTA_DECODE_PATH)});
    ASSERT_TRUE(readelf.waitForFinished(testing::kProcessWaitMs));
    const QByteArray needed = readelf.readAllStandardOutput();
    ASSERT_TRUE(needed.contains("libQt6Core.so")) << needed.toStdString();
    EXPECT_FALSE(needed.contains("libQt6Sql")) << needed.toStdString();
}

// Live frames go into the archive as they arrive; the daily log that the
// same run wrote of them, archived afterwards, adds nothing.
TEST(OrventaDecodeArchiveTest, LiveFramesAndTheirLogAreArchivedOnce) {
    QTemporaryDir dir;
    QProcessEnvironment env = testing::EnvironmentWithLocale(QStringLiteral("C"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    const QString logs = dir.filePath(QStringLiteral("logs"));
    testing::LiveDecoder decoder(
        Db(dir) + QStringList{QStringLiteral("--archive"), QStringLiteral("--log-dir"), logs},
        env);
    QTcpSocket* peer = decoder.Accept();
    ASSERT_NE(peer, nullptr) << decoder.err.toStdString();
    testing::LiveDecoder::Send(peer, testing::KissDataFrame(testing::KnownBeacon(1)) +
                                         testing::KissDataFrame(testing::KnownBeacon(2)) +
                                         testing::KissDataFrame(testing::KnownBeacon(3)));
    ASSERT_TRUE(decoder.WaitForRows(3)) << decoder.err.toStdString();
    EXPECT_EQ(decoder.Stop(), 0);
    EXPECT_TRUE(decoder.err.contains("orventa-decode: archive: 3 frames written, 0 wait in " +
                                     QFile::encodeName(dir.filePath(
                                         QStringLiteral("data/orventa-telemetry/archive-queue")))))
        << decoder.err.toStdString();

    const QStringList logged = QDir(logs).entryList({QStringLiteral("*_orventa.kss")});
    ASSERT_EQ(logged.size(), 1);
    const DecodeRun again = Decode(
        Db(dir) + QStringList{QStringLiteral("--archive"), QDir(logs).filePath(logged[0])});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(LastLine(again.err), "orventa-decode: 3 frames read, 0 new");
}

}  // namespace
}  // namespace orventa
