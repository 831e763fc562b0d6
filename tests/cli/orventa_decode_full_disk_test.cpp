// orventa-decode when the disk fills while it writes a TLM report or the
// CSV on standard output.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "decode_run.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/frames.h"

namespace orventa {
namespace {

// The report is far longer than its files may grow: the run fails, says why
// on standard error, and leaves an earlier report as it was, with nothing
// beside it.
TEST(OrventaDecodeFullDisk, TlmReportThatCannotBeWrittenFailsAndKeepsTheEarlierOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = testing::WriteFile(dir, QStringLiteral("pass.kss"),
                                           testing::KissDataFrame(testing::PatternBeacon(1)));
    const QByteArray earlier = "an earlier report\r\n";
    const QString report = testing::WriteFile(dir, QStringLiteral("pass.tlm"), earlier);

    QProcess process;
    process.setProcessEnvironment(testing::EnvironmentWithLocale(QStringLiteral("C")));
    testing::LimitFileSize(process, 1000);
    process.start(QStringLiteral(ORVENTA_DECODE_PATH),
                  {QStringLiteral("--tlm"), QStringLiteral("1"), log});
    ASSERT_TRUE(process.waitForFinished(testing::kProcessWaitMs));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(err.contains(report + QStringLiteral(" could not be written: ")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(testing::FileTooLargeText())) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("has been written"))) << err.toStdString();
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("pass.kss"), QStringLiteral("pass.tlm")}));
}

struct FullOutputCase {
    const char* name;
    QStringList options;
    bool toDevFull;  // else a file that may not grow past 1000 bytes
};

// CSV to a standard output that takes no more: the run fails and names the
// reason the system gave, also when the rows are written on the CSV
// writer's own thread (far more than fits into the stream's buffer).
TEST(OrventaDecodeFullDisk, CsvOnAFullStandardOutputNamesTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log =
        testing::WriteFile(dir, QStringLiteral("pass.kss"), testing::DailyLog(600));
    const FullOutputCase cases[] = {
        {"values, /dev/full", {}, true},
        {"values, size limit", {}, false},
        {"display texts, /dev/full", {QStringLiteral("--display")}, true},
        {"display texts, size limit", {QStringLiteral("--display")}, false},
    };
    for (const FullOutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.setProcessEnvironment(testing::EnvironmentWithLocale(QStringLiteral("C")));
        if (c.toDevFull) {
            process.setStandardOutputFile(QStringLiteral("/dev/full"));
        } else {
            testing::LimitFileSize(process, 1000);
            process.setStandardOutputFile(dir.filePath(QStringLiteral("out.csv")));
        }
        process.start(QStringLiteral(ORVENTA_DECODE_PATH), c.options + QStringList{log});
        ASSERT_TRUE(process.waitForFinished(testing::kProcessWaitMs));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());

        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString reason = c.toDevFull ? QString::fromLocal8Bit(std::strerror(ENOSPC))
                                           : testing::FileTooLargeText();
        EXPECT_EQ(err.toStdString(),
                  ("orventa-decode: cannot write the CSV to standard output: " + reason + u'\n')
                      .toStdString());
    }
}

// Live mode on a standard output that takes nothing: the run ends at once,
// failing and naming the reason, instead of receiving day and night for
// rows that go nowhere.
TEST(OrventaDecodeFullDisk, LiveCsvOnAFullStandardOutputEndsTheRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess process;
    process.setProcessEnvironment(testing::EnvironmentWithLocale(QStringLiteral("C")));
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(ORVENTA_DECODE_PATH),
                  {QStringLiteral("--live"), QStringLiteral("127.0.0.1:9"),
                   QStringLiteral("--log-dir"), dir.path(), QStringLiteral("--duration"),
                   QStringLiteral("60")});
    ASSERT_TRUE(process.waitForFinished(testing::kProcessWaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardError()).toStdString(),
              ("orventa-decode: cannot write the CSV to standard output: " +
               QString::fromLocal8Bit(std::strerror(ENOSPC)) + u'\n')
                  .toStdString());
}

}  // namespace
}  // namespace orventa
