// The frame path on its own, without a connection: what a KISS stream
// becomes in the store, the daily log and the window, whatever the reads
// it arrives in. This test links the Qt Core sources only.

#include "sources/live_frame_path.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "decoding/channel_catalogue.h"
#include "decoding/in_memory_main_window.h"
#include "live_expected_output.h"
#include "support/frames.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

using testing::DebugLine;
using testing::FileBytes;
using testing::Frame;
using testing::KissDataFrame;
using testing::KissTextTimestamp;
using testing::KnownBeacon;
using testing::KnownValues;
using testing::LogRecord;
using testing::ToBytes;

// Counts of channel 6 whose bytes (44 to 47) are FEND and FESC, so that
// the escaped frames hold DB DC and DB DD besides the DB DD of byte 43.
constexpr std::uint32_t kFirstCount = 0xC0DBDCDD;
constexpr std::uint32_t kSecondCount = 0xDBC0DBC0;

class LiveFramePathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        ASSERT_TRUE(dataDir.isValid());
        InitChannelCatalogue(window);
        frames.SetFallbackLogFolder(dataDir.path());
        frames.SetClock([this] { return Reading(clockReadings++); });
        QObject::connect(&frames, &LiveFramePath::recordCounted,
                         [this](int n) { counted.push_back(n); });
        QObject::connect(&frames, &LiveFramePath::dataFrameReceived,
                         [this](const QByteArray& frame, const QString& rxTime) {
                             handedOver.append({frame, rxTime});
                         });
        QObject::connect(&frames, &LiveFramePath::storeFull, [this] { ++storeFullSaid; });
        QObject::connect(&frames, &LiveFramePath::problemShown,
                         [this](const QString& text) { problems.append(text); });
    }

    // One second later at each reading, from 2021-02-03 10:00:00.000.
    static QString Reading(int i) {
        return QDateTime(QDate(2021, 2, 3), QTime(10, 0), Qt::UTC)
            .addSecs(i)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }

    QString LogPath() const {
        return QDir(logDir.path()).filePath(QStringLiteral("2021-02-03_orventa.kss"));
    }

    QTemporaryDir logDir;
    QTemporaryDir dataDir;
    int clockReadings = 0;
    RecordStore store;
    InMemoryMainWindow window;
    LiveFramePath frames{store, window, logDir.path()};
    std::vector<int> counted;
    QList<std::pair<QByteArray, QString>> handedOver;
    int storeFullSaid = 0;
    QStringList problems;
};

struct CutCase {
    const char* name;
    std::vector<qsizetype> cuts;  // stream offsets where a read ends
};

TEST_F(LiveFramePathTest, StreamInReadsCutAnywhereGivesTheSameRecordsLogAndHandOvers) {
    const Frame first = KnownBeacon(kFirstCount), second = KnownBeacon(kSecondCount);
    const QByteArray firstSent = KissDataFrame(first);
    const QByteArray timestamp = KissTextTimestamp("2020-01-01 00:00:00.000 UTC");
    const QByteArray secondSent = KissDataFrame(second);
    // A frame that has begun and not ended: command byte and three bytes.
    const QByteArray tail = QByteArray(1, '\x00') + "abc";
    const QByteArray stream = firstSent + timestamp + secondSent + tail;
    const qsizetype escapeLead = firstSent.indexOf('\xDB');
    ASSERT_GT(escapeLead, 0);
    const qsizetype secondStart = firstSent.size() + timestamp.size();

    std::vector<qsizetype> everyByte;
    for (qsizetype at = 1; at < stream.size(); ++at) {
        everyByte.push_back(at);
    }
    const CutCase cases[] = {
        {"whole", {}},
        {"one byte per read", everyByte},
        {"after the opening FEND", {1}},
        {"between an escape's two bytes", {escapeLead + 1}},
        {"in both escapes of the count", {escapeLead + 3, escapeLead + 5}},
        {"before the first frame's closing FEND", {firstSent.size() - 1}},
        {"between one frame's FEND and the next", {firstSent.size()}},
        {"a read from one frame across the timestamp into the next", {100, secondStart + 50}},
        {"inside the last escape and before the unfinished frame",
         {secondSent.lastIndexOf('\xDB') + secondStart + 1, stream.size() - tail.size()}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(LogPath());
        store.RecordCount = 0;
        window.debugText.clear();
        clockReadings = 0;
        counted.clear();
        handedOver.clear();
        frames.BeginStream();

        qsizetype from = 0;
        for (const qsizetype cut : c.cuts) {
            frames.ReceiveBytes(QByteArrayView(stream).sliced(from, cut - from));
            from = cut;
        }
        frames.ReceiveBytes(QByteArrayView(stream).sliced(from));

        // Three frames logged, each after its reception time's record; the
        // two beacons decoded and handed over without their KISS framing.
        EXPECT_EQ(FileBytes(LogPath()), LogRecord(Reading(0)) + firstSent + LogRecord(Reading(1)) +
                                            timestamp + LogRecord(Reading(2)) + secondSent);
        ASSERT_EQ(store.RecordCount, 2);
        EXPECT_EQ(store.Slot(1).Values, KnownValues(kFirstCount));
        EXPECT_EQ(store.Slot(2).Values, KnownValues(kSecondCount));
        EXPECT_EQ(store.Slot(2).RxTime, Reading(2));
        EXPECT_EQ(window.debugText, DebugLine(Reading(0), first) + DebugLine(Reading(2), second));
        EXPECT_EQ(window.counterText, QStringLiteral("#2 / 2"));
        EXPECT_EQ(window.statusText, QString::number(secondSent.size()) +
                                         QStringLiteral(" bytes has been added to ") + LogPath());
        EXPECT_EQ(counted, (std::vector<int>{1, 2}));
        ASSERT_EQ(handedOver.size(), 2);
        EXPECT_EQ(handedOver[0], std::pair(ToBytes(first), Reading(0)));
        EXPECT_EQ(handedOver[1], std::pair(ToBytes(second), Reading(2)));
        EXPECT_EQ(frames.UnfinishedFrameBytes(), tail.size());
        EXPECT_EQ(frames.EndStream(), tail.size());
        EXPECT_EQ(frames.UnfinishedFrameBytes(), 0);
        EXPECT_TRUE(problems.isEmpty());
    }
}

// A frame cut off by the end of its stream stays cut off: the rest that a
// new stream brings before its first FEND is no frame, and the log holds
// nothing of either piece.
TEST_F(LiveFramePathTest, FrameCutOffByTheEndOfItsStreamIsNotCompletedByTheNext) {
    const QByteArray cutOff = KissDataFrame(KnownBeacon(1));
    const QByteArray next = KissDataFrame(KnownBeacon(2));
    const qsizetype half = cutOff.size() / 2;

    frames.ReceiveBytes(QByteArrayView(cutOff).first(half));
    EXPECT_EQ(frames.EndStream(), half - 1);  // all but the opening FEND
    frames.BeginStream();
    frames.ReceiveBytes(cutOff.sliced(half) + next);

    ASSERT_EQ(store.RecordCount, 1);
    EXPECT_EQ(store.Slot(1).Values, KnownValues(2));
    EXPECT_EQ(FileBytes(LogPath()), LogRecord(Reading(0)) + next);
    EXPECT_EQ(counted, (std::vector<int>{1}));
}

// A full store is said with the first frame it refuses in each stream; the
// status line says it with every frame.
TEST_F(LiveFramePathTest, FullStoreIsSaidOncePerStream) {
    store.RecordCount = kRecordCapacity;
    const QByteArray sent = KissDataFrame(KnownBeacon(3));
    const QString full = QString::number(sent.size()) +
                         QStringLiteral(" bytes has been added to ") + LogPath() +
                         QStringLiteral("; store full (10000 records): not shown");
    frames.BeginStream();

    const int expectedSaid[] = {1, 1, 2, 2};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        if (i == 2) {
            frames.EndStream();
            frames.BeginStream();
        }
        frames.ReceiveBytes(sent);
        EXPECT_EQ(storeFullSaid, expectedSaid[i]);
        EXPECT_EQ(window.statusText, full);
    }
    EXPECT_EQ(store.RecordCount, kRecordCapacity);
    EXPECT_EQ(handedOver.size(), 4);
    EXPECT_TRUE(counted.empty());
}

}  // namespace
}  // namespace orventa
