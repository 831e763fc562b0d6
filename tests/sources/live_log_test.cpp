/*
 * Appends frames through LiveKissLog in a temporary folder and compares the resulting files byte
 * for byte with entries built here, each a 30-byte timestamp record followed by the frame as
 * received. The date in the reception time picks the file, and the Outcome tells where the entry
 * went or why it did not. Failures are provoked for real: a folder that cannot exist, a file size
 * limit on the process, a symbolic link and a small daily limit. The program folder is not made by
 * the fixture, so a test that wants it writable creates it first.
 */
#include "sources/live_log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>

#include "support/files.h"
#include "support/frames.h"

namespace orventa {
namespace {

// The last millisecond of a day, so that an entry one millisecond later must go to another file.
const QString kTime = QStringLiteral("2021-02-03 23:59:59.999");
// The length is given because the second byte is zero, where a plain C string would end. The
// literal is split after \x00 because the letters a to f would otherwise be read as more hex
// digits.
const QByteArray kFrame(
    "\xC0\x00"
    "abcdefghij\xDB\xDC"
    "\xC0",
    15);
const QByteArray kOtherFrame(
    "\xC0\x00"
    "0123456789klm\xC0",
    16);

QByteArray Record(const QString& time) {
    QByteArray record = testing::KissTextTimestamp(time.toLatin1() + " UTC");
    // The tests on the size limits add up 30 bytes for this record, so its length is checked here.
    EXPECT_EQ(record.size(), 30);
    return record;
}

// A missing file reads as empty, which no expected entry matches.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LiveLog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // This has to be a regular file before any log is written: were the name free, the log
        // could create the "unwritable" folder.
        QFile file(dir.filePath(QStringLiteral("afile")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Declared before the paths below, which are initialised from it in the order of declaration.
    QTemporaryDir dir;
    RecordStore store;
    // A folder under a regular file: not even root can write there.
    const QString unwritable = Path(QStringLiteral("afile/sub"));
    const QString program = Path(QStringLiteral("program"));
    // Never created by a test: the log has to make both levels itself when it needs them.
    const QString fallback = Path(QStringLiteral("data/orventa"));
};

TEST_F(LiveLog, AppendsTheTimestampRecordAndTheFrameToTheFileOfTheDay) {
    ASSERT_TRUE(QDir().mkpath(program));
    LiveKissLog log(program, fallback);
    const QString path = program + QStringLiteral("/2021-02-03_orventa.kss");

    const LiveKissLog::Outcome first = log.Append(store, kTime, kFrame);
    EXPECT_EQ(store.CurrentRxTime, kTime + QStringLiteral(" UTC"));
    // Earlier in the day than the entry before it: entries stand in the order of the calls, not
    // sorted by time.
    const QString later = QStringLiteral("2021-02-03 12:00:00.500");
    const LiveKissLog::Outcome second = log.Append(store, later, kOtherFrame);
    const LiveKissLog::Outcome nextDay =
        log.Append(store, QStringLiteral("2021-02-04 00:00:00.000"), kFrame);

    EXPECT_TRUE(first.written);
    EXPECT_EQ(first.path, path);
    // The 15 bytes are the frame alone, without the 30 of its timestamp record.
    EXPECT_EQ(first.message, QStringLiteral("15 bytes has been added to ") + path);
    EXPECT_EQ(second.message, QStringLiteral("16 bytes has been added to ") + path);
    EXPECT_EQ(FileBytes(path), Record(kTime) + kFrame + Record(later) + kOtherFrame);
    EXPECT_EQ(nextDay.path, program + QStringLiteral("/2021-02-04_orventa.kss"));
    EXPECT_EQ(FileBytes(nextDay.path), Record(QStringLiteral("2021-02-04 00:00:00.000")) + kFrame);
    // As long as the first folder works, the fallback is not even created.
    EXPECT_FALSE(QFileInfo::exists(fallback));
}

TEST_F(LiveLog, UnwritableFolderSendsTheLogToTheFallbackFolderAndSaysSoOnce) {
    LiveKissLog log(unwritable, fallback);
    const QString path = fallback + QStringLiteral("/2021-02-03_orventa.kss");

    const LiveKissLog::Outcome first = log.Append(store, kTime, kFrame);
    const LiveKissLog::Outcome second = log.Append(store, kTime, kOtherFrame);

    EXPECT_TRUE(first.written);
    EXPECT_EQ(first.path, path);
    EXPECT_EQ(first.message, QStringLiteral("15 bytes has been added to ") + path +
                                 QStringLiteral(" (") + unwritable +
                                 QStringLiteral(" cannot be written: the log goes to ") + fallback +
                                 QStringLiteral(")"));
    EXPECT_TRUE(second.written);
    // The second message leaves out the explanation, though this entry went to the fallback as
    // well.
    EXPECT_EQ(second.message, QStringLiteral("16 bytes has been added to ") + path);
    EXPECT_EQ(FileBytes(path), Record(kTime) + kFrame + Record(kTime) + kOtherFrame);
    EXPECT_EQ(log.ActiveFolder(), fallback);

    ASSERT_TRUE(QDir().mkpath(program));
    // A newly set folder replaces the fallback from the next entry on.
    log.SetFolder(program);
    EXPECT_EQ(log.Append(store, kTime, kFrame).path,
              program + QStringLiteral("/2021-02-03_orventa.kss"));
}

TEST_F(LiveLog, LogThatCannotBeWrittenAnywhereIsReportedWithBothReasons) {
    const QString otherUnwritable = Path(QStringLiteral("afile/data"));
    LiveKissLog log(unwritable, otherUnwritable);
    // A marker that shows whether a failed append touches the store's reception time.
    store.CurrentRxTime = QStringLiteral("before");

    const LiveKissLog::Outcome outcome = log.Append(store, kTime, kFrame);

    EXPECT_FALSE(outcome.written);
    const QString path = unwritable + QStringLiteral("/2021-02-03_orventa.kss");
    EXPECT_TRUE(outcome.message.startsWith(path + QStringLiteral(" could not be written: ")))
        << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.contains(QStringLiteral(", nor ") + otherUnwritable +
                                         QStringLiteral("/2021-02-03_orventa.kss: ")))
        << outcome.message.toStdString();
    EXPECT_FALSE(outcome.message.contains(QStringLiteral(" bytes has been added to ")));
    EXPECT_EQ(store.CurrentRxTime, QStringLiteral("before"));
    // The fallback failed as well, so the log has not moved to it.
    EXPECT_EQ(log.ActiveFolder(), unwritable);
}

// Files of this process stop growing at the given size while it lives
// (SIGXFSZ ignored), so that a write past it fails as on a full disk.
class FileSizeLimit {
  public:
    // The signal is ignored before the limit is lowered, since its default action ends the
    // process. Only the soft limit changes: an unprivileged process could not raise a lowered hard
    // limit again.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undone in reverse, so that the signal is still ignored for as long as the limit holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit saved_{};
    sighandler_t previousHandler_;
};

TEST_F(LiveLog, WriteThatFailsPartWayIsCutOffSoTheLogEndsWithAWholeRecord) {
    ASSERT_TRUE(QDir().mkpath(program));
    LiveKissLog log(program, fallback);
    const QString path = program + QStringLiteral("/2021-02-03_orventa.kss");
    ASSERT_TRUE(log.Append(store, kTime, kFrame).written);
    const QByteArray whole = FileBytes(path);

    // Declared outside the block so that the checks run after the limit is lifted.
    LiveKissLog::Outcome cut;
    {
        // Room for the next timestamp record and part of its frame.
        const FileSizeLimit limit(static_cast<rlim_t>(whole.size() + 30 + 5));
        // The file holds 45 bytes and may grow to 80, but this entry of 30 + 16 bytes needs 91. At
        // most the record and 5 bytes of the frame can reach the disk before the write fails.
        cut = log.Append(store, kTime, kOtherFrame);
    }
    EXPECT_FALSE(cut.written);
    EXPECT_EQ(cut.message, path + QStringLiteral(" could not be written: ") +
                               QString::fromLocal8Bit(std::strerror(EFBIG)));
    // Whatever was written of the failed entry is gone again, the timestamp record included.
    EXPECT_EQ(FileBytes(path), whole);

    // The next frame follows the last whole record.
    ASSERT_TRUE(log.Append(store, kTime, kOtherFrame).written);
    EXPECT_EQ(FileBytes(path), whole + Record(kTime) + kOtherFrame);
}

TEST_F(LiveLog, SymbolicLinkInTheLogFolderIsNotFollowed) {
    ASSERT_TRUE(QDir().mkpath(program));
    const QString target = Path(QStringLiteral("elsewhere.txt"));
    testing::WriteFile(dir, QStringLiteral("elsewhere.txt"), "precious");
    const QString path = program + QStringLiteral("/2021-02-03_orventa.kss");
    // The link stands where the log of the day would be, so an append that followed it would add
    // to the target.
    ASSERT_TRUE(QFile::link(target, path));
    LiveKissLog log(program, fallback);

    const LiveKissLog::Outcome outcome = log.Append(store, kTime, kFrame);

    EXPECT_EQ(FileBytes(target), "precious");
    // The entry is not lost: it counts as written because the fallback took it, and the notice
    // says why.
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(outcome.notice, path +
                                  QStringLiteral(" is a symbolic link, which the log does not "
                                                 "follow: the log goes to ") +
                                  fallback);
    EXPECT_EQ(FileBytes(fallback + QStringLiteral("/2021-02-03_orventa.kss")),
              Record(kTime) + kFrame);
}

TEST_F(LiveLog, DayThatReachesItsLimitLogsNoMoreAndSaysSoOnce) {
    ASSERT_TRUE(QDir().mkpath(program));
    LiveKissLog log(program, fallback);
    // The limit is 65 bytes. The first entry takes 30 + 15 = 45, and the next would bring the file
    // to 91.
    log.SetDailyLimit(30 + kFrame.size() + 20);  // one entry, not two
    const QString path = program + QStringLiteral("/2021-02-03_orventa.kss");
    ASSERT_TRUE(log.Append(store, kTime, kFrame).written);

    const LiveKissLog::Outcome first = log.Append(store, kTime, kOtherFrame);
    const LiveKissLog::Outcome second = log.Append(store, kTime, kOtherFrame);
    for (const auto& refused : {first, second}) {
        EXPECT_FALSE(refused.written);
        EXPECT_TRUE(refused.overLimit);
        // The limit is given in whole megabytes, so 65 bytes read as 0.
        EXPECT_EQ(refused.message,
                  path + QStringLiteral(" has reached its limit of 0 MB for the day: frames are "
                                        "decoded but not logged"));
    }
    // Both refusals set overLimit, but only the first sets limitNewlyReached, which lets a caller
    // announce it once.
    EXPECT_TRUE(first.limitNewlyReached);
    EXPECT_FALSE(second.limitNewlyReached);
    // The 20 bytes left are not filled: an entry that does not fit is refused whole, with no lone
    // timestamp record.
    EXPECT_EQ(FileBytes(path), Record(kTime) + kFrame);

    // The next day starts a new log.
    EXPECT_TRUE(log.Append(store, QStringLiteral("2021-02-04 00:00:00.000"), kFrame).written);
}

}  // namespace
}  // namespace orventa
