// orventa-decode --output: the live CSV appended to a file, and the CSV of
// files written to a file instead of standard output.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "decode_run.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/known_beacon.h"
#include "support/qt_printers.h"

namespace orventa {
namespace {

using testing::Decode;
using testing::KissDataFrame;
using testing::KnownBeacon;
using testing::Lines;
using testing::LiveDecoder;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<double> Values(std::uint32_t count) {
    const auto values = testing::KnownValues(count);
    return {values.begin(), values.end()};
}

// A live row without its reception time, which is the receiver's clock;
// the time itself must look like one.
QByteArray WithoutTime(const QByteArray& row) {
    QList<QByteArray> fields = row.split(',');
    EXPECT_GE(fields.size(), 3);
    if (fields.size() < 3) {
        return row;
    }
    static const QRegularExpression time(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    EXPECT_TRUE(time.match(QString::fromLatin1(fields[1])).hasMatch()) << fields[1].constData();
    fields[1].clear();
    return fields.join(',');
}

class OrventaDecodeOutput : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A live run that receives the frames of these beacons, then ends by
    // the signal; its standard output and error are in the decoder.
    void RunLive(LiveDecoder& decoder, std::initializer_list<std::uint32_t> beacons,
                 const std::function<bool()>& written, int signal = SIGTERM) {
        QTcpSocket* peer = decoder.Accept();
        ASSERT_NE(peer, nullptr);
        for (const std::uint32_t beacon : beacons) {
            LiveDecoder::Send(peer, KissDataFrame(KnownBeacon(beacon)));
        }
        ASSERT_TRUE(decoder.WaitFor(written)) << decoder.err.constData();
        ::kill(static_cast<pid_t>(decoder.process.processId()), signal);
        decoder.Finish();
    }

    QStringList LiveArgs(const QString& output) const {
        return {QStringLiteral("--log-dir"), dir.filePath(QStringLiteral("logs")),
                QStringLiteral("--output"), output};
    }

    QTemporaryDir dir;
};

// Two runs append to one file: the header once, then the rows of both runs
// (each run counts its records from 1), as standard output would have them,
// nothing of them on standard output. The second run is killed (SIGKILL)
// once its row is in the file: every row is written as it comes, not
// buffered until the end. The file's folder is created.
TEST_F(OrventaDecodeOutput, LiveRowsAreAppendedAcrossRunsWithTheHeaderOnce) {
    const QString csv = dir.filePath(QStringLiteral("new/live.csv"));
    const auto rowsInFile = [&](int rows) {
        return [&, rows] { return ReadAll(csv).count('\n') >= rows + 1; };
    };
    {
        LiveDecoder first(LiveArgs(csv));
        RunLive(first, {1, 2}, rowsInFile(2));
        EXPECT_EQ(first.process.exitCode(), 0) << first.err.constData();
        EXPECT_TRUE(first.out.isEmpty()) << first.out.constData();
        EXPECT_TRUE(first.err.contains(
            (QStringLiteral("orventa-decode: appending the CSV rows to ") + csv + u'\n')
                .toLocal8Bit()))
            << first.err.constData();
    }
    {
        LiveDecoder second(LiveArgs(csv));
        RunLive(second, {3}, rowsInFile(3), SIGKILL);
        EXPECT_EQ(second.process.exitStatus(), QProcess::CrashExit);
    }
    LiveDecoder reference({QStringLiteral("--log-dir"), dir.filePath(QStringLiteral("logs"))});
    RunLive(reference, {1, 2}, [&] { return reference.out.count('\n') >= 3; });
    ASSERT_EQ(reference.process.exitCode(), 0);

    const QList<QByteArray> file = Lines(ReadAll(csv));
    const QList<QByteArray> printed = Lines(reference.out);
    ASSERT_EQ(file.size(), 4);
    ASSERT_EQ(printed.size(), 3);
    EXPECT_TRUE(ReadAll(csv).startsWith(printed[0] + '\n'));  // the header, byte for byte
    EXPECT_EQ(file.count(printed[0]), 1);
    EXPECT_EQ(WithoutTime(file[1]), WithoutTime(printed[1]));
    EXPECT_EQ(WithoutTime(file[2]), WithoutTime(printed[2]));
    const std::uint32_t beacons[] = {1, 2, 3};
    const char* const numbers[] = {"1,", "2,", "1,"};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(file[r + 1].startsWith(numbers[r]));
        EXPECT_EQ(testing::RowValues(file[r + 1]), Values(beacons[r]));
    }
}

struct UnwritableCase {
    const char* name;
    QString output;
    QString reason;
};

// A file that cannot be opened, or whose header cannot be written: the run
// says why and fails before it connects.
TEST_F(OrventaDecodeOutput, LiveFileThatCannotBeOpenedEndsTheRunBeforeItStarts) {
    const QString aFile = testing::WriteFile(dir, QStringLiteral("afile"), "x");
    const UnwritableCase cases[] = {
        {"a folder", dir.path(), QString::fromLocal8Bit(std::strerror(EISDIR))},
        {"under a file", aFile + QStringLiteral("/live.csv"),
         QStringLiteral("its folder %1 cannot be created").arg(aFile)},
        {"a full disk", QStringLiteral("/dev/full"), QString::fromLocal8Bit(std::strerror(ENOSPC))},
    };
    for (const UnwritableCase& c : cases) {
        SCOPED_TRACE(c.name);
        LiveDecoder decoder(LiveArgs(c.output));
        EXPECT_EQ(decoder.Finish(), 1);
        EXPECT_EQ(decoder.err.toStdString(),
                  QStringLiteral("orventa-decode: cannot write the CSV to %1: %2\n")
                      .arg(c.output, c.reason)
                      .toStdString());
        EXPECT_FALSE(decoder.server.hasPendingConnections());
    }
    EXPECT_EQ(ReadAll(aFile), "x");
}

// A row the file does not take (a disk that filled up) ends the run with a
// failure; the file keeps its header and whole rows only.
TEST_F(OrventaDecodeOutput, LiveRowThatCannotBeWrittenEndsTheRunAndLeavesNoHalfRow) {
    LiveDecoder reference({QStringLiteral("--log-dir"), dir.filePath(QStringLiteral("logs"))});
    RunLive(reference, {1}, [&] { return reference.out.count('\n') >= 2; });
    const QList<QByteArray> printed = Lines(reference.out);
    ASSERT_EQ(printed.size(), 2);
    // Room for the header and one row, not for two.
    const rlim_t limit = printed[0].size() + printed[1].size() + 2 + 100;

    const QString csv = dir.filePath(QStringLiteral("live.csv"));
    LiveDecoder decoder(LiveArgs(csv), testing::EnvironmentWithLocale(QStringLiteral("C")),
                        [limit] {
                            if (!testing::LimitFileSize(limit)) {
                                ::_exit(127);
                            }
                        });
    QTcpSocket* peer = decoder.Accept();
    ASSERT_NE(peer, nullptr);
    LiveDecoder::Send(peer, KissDataFrame(KnownBeacon(1)));
    ASSERT_TRUE(decoder.WaitFor([&] { return ReadAll(csv).count('\n') >= 2; }));
    LiveDecoder::Send(peer, KissDataFrame(KnownBeacon(2)));
    EXPECT_EQ(decoder.Finish(), 1);  // by itself

    EXPECT_TRUE(
        decoder.err.contains(QStringLiteral("orventa-decode: cannot write the CSV to %1: %2\n")
                                 .arg(csv, testing::FileTooLargeText())
                                 .toLocal8Bit()))
        << decoder.err.constData();
    EXPECT_TRUE(decoder.err.contains("ended: 2 records received")) << decoder.err.constData();
    const QByteArray bytes = ReadAll(csv);
    EXPECT_TRUE(bytes.endsWith('\n'));
    const QList<QByteArray> file = Lines(bytes);
    ASSERT_EQ(file.size(), 2);
    EXPECT_EQ(file[0], printed[0]);
    EXPECT_EQ(WithoutTime(file[1]), WithoutTime(printed[1]));
}

// Files decoded into --output: the same bytes standard output gets, the
// stored values and the display texts alike; an earlier file of that name
// is replaced, and "-" is standard output.
TEST_F(OrventaDecodeOutput, CsvOfFilesGoesToTheFileWhole) {
    const QString log = testing::WriteFile(dir, QStringLiteral("pass.kss"), testing::DailyLog(600));
    const QString csv = testing::WriteFile(dir, QStringLiteral("beacons.csv"), "an earlier CSV\n");
    const QStringList modes[] = {{}, {QStringLiteral("--display")}};
    for (const QStringList& mode : modes) {
        SCOPED_TRACE(mode.join(u' ').toStdString());
        const testing::DecodeRun printed = Decode(mode + QStringList{log});
        ASSERT_EQ(printed.exitCode, 0);
        ASSERT_EQ(Lines(printed.out).size(), 601);

        const testing::DecodeRun written =
            Decode(mode + QStringList{QStringLiteral("--output"), csv, log});
        EXPECT_EQ(written.exitCode, 0) << written.err.constData();
        EXPECT_TRUE(written.out.isEmpty());
        EXPECT_TRUE(written.err.isEmpty()) << written.err.constData();
        EXPECT_TRUE(ReadAll(csv) == printed.out);

        const testing::DecodeRun dash =
            Decode(mode + QStringList{QStringLiteral("--output"), QStringLiteral("-"), log});
        EXPECT_EQ(dash.exitCode, 0);
        EXPECT_TRUE(dash.out == printed.out);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("beacons.csv"), QStringLiteral("pass.kss")}));
}

// A CSV that cannot be written whole leaves the earlier file as it was and
// nothing beside it; an input file is never the output.
TEST_F(OrventaDecodeOutput, CsvOfFilesThatCannotBeWrittenKeepsTheEarlierFile) {
    const QString log = testing::WriteFile(dir, QStringLiteral("pass.kss"), testing::DailyLog(600));
    const QByteArray earlier = "an earlier CSV\n";
    const QString csv = testing::WriteFile(dir, QStringLiteral("beacons.csv"), earlier);

    QProcess process;
    process.setProcessEnvironment(testing::EnvironmentWithLocale(QStringLiteral("C")));
    testing::LimitFileSize(process, 1000);
    process.start(QStringLiteral(ORVENTA_DECODE_PATH), {QStringLiteral("--output"), csv, log});
    ASSERT_TRUE(process.waitForFinished(testing::kProcessWaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.startsWith(QStringLiteral("orventa-decode: cannot write the CSV to ") + csv +
                               QStringLiteral(": ")))
        << err.toStdString();
    EXPECT_EQ(ReadAll(csv), earlier);

    const testing::DecodeRun input = Decode({QStringLiteral("--output"), log, log});
    EXPECT_EQ(input.exitCode, 2);
    EXPECT_EQ(input.err.toStdString(),
              QStringLiteral("orventa-decode: --output %1 is one of the files to decode, and "
                             "input files are never changed\n")
                  .arg(log)
                  .toStdString());
    EXPECT_EQ(ReadAll(log), testing::DailyLog(600));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("beacons.csv"), QStringLiteral("pass.kss")}));
}

}  // namespace
}  // namespace orventa
