/*
 * Feeds the live client KISS bytes, mostly over a local TCP connection, and checks what reaches
 * the record store, the day's log file and the window. A typical test gets the server's end from
 * ConnectPeer, sends frames and waits for a count before it reads any result, because the client
 * handles the bytes while the wait runs the event loop. The fixture's clock moves on at each
 * reading, so Reading(i) shows which frame got which time, and clockReadings how many frames were
 * handled. Many tests end by importing the written log and comparing its records with the store's.
 */
#include "sources/live_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "live_client_fixture.h"
#include "support/frames.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

using testing::DebugLine;
using testing::FileBytes;
using testing::Frame;
using testing::HexText;
using testing::KissDataFrame;
using testing::KissTextTimestamp;
using testing::KnownBeacon;
using testing::KnownValues;
using testing::LiveClient;
using testing::LogRecord;
using testing::PatternBeacon;
using testing::Put;
using testing::WaitFor;

TEST_F(LiveClient, OneFramePerWriteIsDecodedLoggedAndShown) {
    const Frame frames[] = {KnownBeacon(1), KnownBeacon(2), KnownBeacon(3)};
    QSignalSpy counted(&client, &LiveKissClient::recordCounted);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    QByteArray expectedLog;
    QString expectedDebug;
    // Each frame is awaited before the next is sent, because the status and the counter show just
    // the latest one and are checked for all three.
    for (int i = 0; i < 3; ++i) {
        const QByteArray sent = KissDataFrame(frames[i]);
        ASSERT_TRUE(SendAndWaitForRecords(peer, sent, i + 1));
        // The log holds the clock's text as a record of its own, then the frame exactly as sent,
        // delimiters included.
        expectedLog += LogRecord(Reading(i)) + sent;
        expectedDebug += DebugLine(Reading(i), frames[i]);
        // The size in the status is that of the frame as sent; the time record written in front of
        // it is not included.
        EXPECT_EQ(window.statusText, QString::number(sent.size()) +
                                         QStringLiteral(" bytes has been added to ") +
                                         LogPath(QStringLiteral("2021-02-03")));
        EXPECT_EQ(window.counterText, QStringLiteral("#%1 / %1").arg(i + 1));
    }

    // One reading for each frame. A second one anywhere would shift the expected times of the
    // frames after it.
    EXPECT_EQ(clockReadings, 3);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(store.Slot(n).Values, KnownValues(static_cast<std::uint32_t>(n)));
        // Slots count from 1 and clock readings from 0, so record 1 carries Reading(0).
        EXPECT_EQ(store.Slot(n).RxTime, Reading(n - 1));
    }
    EXPECT_EQ(window.debugText, expectedDebug);
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-03"))), expectedLog);
    EXPECT_EQ(counted.size(), 3);
    // The signal carries the record count, so its third emission holds 3.
    EXPECT_EQ(counted.at(2).at(0).toInt(), 3);
    // The chart covers every record; the grid and the navigator show the newest.
    EXPECT_EQ(window.navigatorMax, 3);
    EXPECT_EQ(window.chart.values.size(), 3u);
    EXPECT_EQ(window.label4, QStringLiteral("RX Timestamp: ") + Reading(2));
    ExpectImportGivesTheSameRecords({LogPath(QStringLiteral("2021-02-03"))});
}

// A server that dies without closing sends nothing more: the connection
// asks after a minute of silence whether the peer is still there.
TEST_F(LiveClient, ConnectionProbesASilentPeer) {
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);
    const auto fd = static_cast<int>(client.SocketDescriptor());
    ASSERT_GE(fd, 0);
    // Gives -1 when the query fails, a value that none of the checks below accepts.
    const auto option = [fd](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
    };
    // The idle time below has an effect only while keepalive is switched on, so both are checked.
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    // TCP_KEEPIDLE is in seconds: the first probe goes out after 60 s without traffic.
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_GT(option(IPPROTO_TCP, TCP_KEEPCNT), 0);
}

TEST_F(LiveClient, FrameSplitOverThreeWritesIsHandledOnceComplete) {
    constexpr std::uint32_t kEscapedCount = 0xC0DBDCDD;  // bytes 44 to 47
    const Frame frame = KnownBeacon(kEscapedCount);
    const QByteArray sent = KissDataFrame(frame);
    // Cut right after the first escape lead, and in the middle of the data.
    const qsizetype firstCut = sent.indexOf('\xDB') + 1;
    // Past the first cut, so the middle piece is not empty; the assertion below guards this, as
    // sliced needs a length that is not negative.
    const qsizetype secondCut = 150;
    ASSERT_GT(secondCut, firstCut);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    Send(peer, sent.first(firstCut));
    // The count is of bytes as received, with escapes not yet undone: all of the first piece, its
    // trailing DB included, less the opening C0.
    ASSERT_TRUE(WaitFor([&] { return client.UnfinishedFrameBytes() == firstCut - 1; }));
    Send(peer, sent.sliced(firstCut, secondCut - firstCut));
    ASSERT_TRUE(WaitFor([&] { return client.UnfinishedFrameBytes() == secondCut - 1; }));
    EXPECT_EQ(store.RecordCount, 0);
    // The clock is not read while the frame is incomplete, so its time is that of its end and not
    // of its first byte. The log file is not created before then either.
    EXPECT_EQ(clockReadings, 0);
    EXPECT_FALSE(QFileInfo::exists(LogPath(QStringLiteral("2021-02-03"))));
    ASSERT_TRUE(SendAndWaitForRecords(peer, sent.sliced(secondCut), 1));

    EXPECT_EQ(client.UnfinishedFrameBytes(), 0);
    EXPECT_EQ(store.Slot(1).Values, KnownValues(kEscapedCount));
    EXPECT_EQ(window.debugText, DebugLine(Reading(0), frame));
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-03"))), LogRecord(Reading(0)) + sent);
    ExpectImportGivesTheSameRecords({LogPath(QStringLiteral("2021-02-03"))});
}

TEST_F(LiveClient, SeveralFramesInOneWriteAreEachLoggedWithTheirDelimiters) {
    const Frame frames[] = {KnownBeacon(5), KnownBeacon(6), KnownBeacon(7)};
    QByteArray backToBack;
    // One opening C0, then each frame without its own: the C0 that ends a frame also opens the
    // next. Three frames thus have 4 delimiters here and 6 in backToBack.
    QByteArray sharedDelimiters(1, '\xC0');
    for (const Frame& frame : frames) {
        backToBack += KissDataFrame(frame);
        sharedDelimiters += KissDataFrame(frame).sliced(1);
    }
    // Both streams have to give the same log, in which each frame has two delimiters of its own
    // even where it shared them on the way in.
    for (const QByteArray& stream : {backToBack, sharedDelimiters}) {
        // The streams differ by two delimiters, so their sizes tell the rounds apart in a failure
        // message.
        SCOPED_TRACE(stream.size());
        QTemporaryDir folder;
        // A new folder for each round: the clock starts again on the same day, so the second round
        // would otherwise meet the first one's file.
        client.SetLogFolder(folder.path());
        // Left at 3 from the first round, the count would satisfy the wait below before any byte
        // of the second had arrived.
        store.RecordCount = 0;
        window.debugText.clear();
        clockReadings = 0;
        QTcpSocket* peer = ConnectPeer();
        ASSERT_NE(peer, nullptr);

        ASSERT_TRUE(SendAndWaitForRecords(peer, stream, 3));

        QByteArray expectedLog;
        QString expectedDebug;
        for (int i = 0; i < 3; ++i) {
            expectedLog += LogRecord(Reading(i)) + KissDataFrame(frames[i]);
            expectedDebug += DebugLine(Reading(i), frames[i]);
            EXPECT_EQ(store.Slot(i + 1).Values, KnownValues(static_cast<std::uint32_t>(5 + i)));
        }
        EXPECT_EQ(window.debugText, expectedDebug);
        const QString path = QDir(folder.path()).filePath(QStringLiteral("2021-02-03_orventa.kss"));
        EXPECT_EQ(FileBytes(path), expectedLog);
        EXPECT_EQ(window.counterText, QStringLiteral("#3 / 3"));
        ExpectImportGivesTheSameRecords({path});
    }
}

// Command byte 0x09 marks a timestamp only where the frame holds one, live
// as in the KISS import: the log reads back as the records counted here.
TEST_F(LiveClient, TimestampFramesAndOtherFramesAreLoggedButOnlyBeaconsCounted) {
    const Frame beacon1 = KnownBeacon(8), beacon2 = KnownBeacon(9), beacon3 = KnownBeacon(10);
    // As long as a beacon but with UTC in its data: sent with command 09 it is a timestamp and not
    // counted. beacon3 goes out with the same command byte but without that text, and is counted.
    Frame holdsUtc = KnownBeacon(11);
    Put(holdsUtc, 200, {'U', 'T', 'C'});
    const QByteArray timestamp = KissTextTimestamp("2020-01-01 00:00:00.000 UTC");
    // Ten bytes of data are enough for the log; the frame of nine in the stream below is left out,
    // as is the short xyz.
    const QByteArray tenBytes = KissDataFrame(Frame(10, 0x41));
    const QByteArray beacon3As09 = KissDataFrame(beacon3, '\x09');
    const QByteArray timestampSizedAsABeacon = KissDataFrame(holdsUtc, '\x09');
    // Seven of these pieces are logged, in this order: timestamp is reading 0, beacon1 is 1,
    // beacon2 is 2, tenBytes is 3, the 238-byte frame is 4, beacon3As09 is 5 and
    // timestampSizedAsABeacon is 6. The noise, xyz and the nine-byte frame take no reading.
    const QByteArray stream =
        QByteArray("noise before the first FEND") + timestamp + KissDataFrame(beacon1) +
        QByteArray("\xC0xyz\xC0") + KissDataFrame(Frame(9, 0x42)) + KissDataFrame(beacon2) +
        tenBytes + KissDataFrame(Frame(238, 0x43)) + beacon3As09 + timestampSizedAsABeacon;
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    Send(peer, stream);
    // Waits for the clock and not for the record count, which reaches 3 before the last frame, a
    // timestamp, has been handled.
    ASSERT_TRUE(WaitFor([&] { return clockReadings == 7; }));

    ASSERT_EQ(store.RecordCount, 3);
    EXPECT_EQ(store.Slot(1).RxTime, Reading(1));
    EXPECT_EQ(store.Slot(2).RxTime, Reading(2));
    // Reading 5 and not 3, because the two frames logged in between took readings too. The times
    // are the clock's, not the 2020 text of the timestamp frame.
    EXPECT_EQ(store.Slot(3).RxTime, Reading(5));
    EXPECT_EQ(store.Slot(3).Values, KnownValues(10));
    EXPECT_EQ(window.debugText, DebugLine(Reading(1), beacon1) + DebugLine(Reading(2), beacon2) +
                                    DebugLine(Reading(5), beacon3));
    const QString path = LogPath(QStringLiteral("2021-02-03"));
    EXPECT_EQ(FileBytes(path), LogRecord(Reading(0)) + timestamp + LogRecord(Reading(1)) +
                                   KissDataFrame(beacon1) + LogRecord(Reading(2)) +
                                   KissDataFrame(beacon2) + LogRecord(Reading(3)) + tenBytes +
                                   LogRecord(Reading(4)) + KissDataFrame(Frame(238, 0x43)) +
                                   LogRecord(Reading(5)) + beacon3As09 + LogRecord(Reading(6)) +
                                   timestampSizedAsABeacon);
    EXPECT_EQ(window.counterText, QStringLiteral("#3 / 3"));
    // Stays at the last beacon's time although a frame with a later reading has been logged since.
    EXPECT_EQ(window.label4, QStringLiteral("RX Timestamp: ") + Reading(5));
    ExpectImportGivesTheSameRecords({path});
}

TEST_F(LiveClient, EscapedDelimiterAndEscapeBytesDecodeToTheirValues) {
    // Bytes 43..47 are DB C0 DB DC DD: escaped, DB DD DB DC DB DD DC DD, in
    // which DB DD DC must not turn into C0 on the way back.
    constexpr std::uint32_t kEscapedCount = 0xC0DBDCDD;
    const Frame frame = KnownBeacon(kEscapedCount);
    const QByteArray sent = KissDataFrame(frame);
    // Checks the test's own input: a C0 within the data has to be escaped, which leaves just the
    // two delimiters.
    ASSERT_EQ(sent.count('\xC0'), 2);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    ASSERT_TRUE(SendAndWaitForRecords(peer, sent, 1));

    EXPECT_EQ(store.Slot(1).Values, KnownValues(kEscapedCount));
    EXPECT_EQ(window.debugText, DebugLine(Reading(0), frame));
    EXPECT_EQ(window.label5, QStringLiteral("SRC-1->DEST"));
    // The log keeps the escaped form as it was sent; the store and the debug text hold the decoded
    // bytes.
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-03"))), LogRecord(Reading(0)) + sent);
    ExpectImportGivesTheSameRecords({LogPath(QStringLiteral("2021-02-03"))});
}

TEST_F(LiveClient, EachFrameReadsTheClockOnceSoItsFileAndTimeAgreeAtMidnight) {
    // With steps of 1 ms, reading 0 is the last millisecond of 3 February and reading 1 the first
    // of 4 February. Were the clock read twice for the first frame, its file name and its time
    // could fall on different days.
    clockStart = QDateTime(QDate(2021, 2, 3), QTime(23, 59, 59, 999), Qt::UTC);
    clockStepMs = 1;
    const Frame before = PatternBeacon(10), after = PatternBeacon(11);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    ASSERT_TRUE(SendAndWaitForRecords(peer, KissDataFrame(before) + KissDataFrame(after), 2));

    // Makes sure that the clock has really crossed midnight; otherwise the second file name
    // expected below would be wrong.
    ASSERT_EQ(Reading(1), QStringLiteral("2021-02-04 00:00:00.000"));
    EXPECT_EQ(clockReadings, 2);
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-03"))),
              LogRecord(Reading(0)) + KissDataFrame(before));
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-04"))),
              LogRecord(Reading(1)) + KissDataFrame(after));
    EXPECT_EQ(window.debugText, DebugLine(Reading(0), before) + DebugLine(Reading(1), after));
    // The files are given in the order of their days, because imported records are compared with
    // the store slot by slot.
    ExpectImportGivesTheSameRecords(
        {LogPath(QStringLiteral("2021-02-03")), LogPath(QStringLiteral("2021-02-04"))});
}

TEST_F(LiveClient, UnwritableLogFolderSendsTheLogToTheDataFolderAndSaysSoOnce) {
    // A plain file stands where the log folder's parent should be, so the folder cannot be
    // created, whatever rights the user running the test has.
    QFile file(logDir.filePath(QStringLiteral("afile")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString unwritable = logDir.filePath(QStringLiteral("afile/sub"));
    // The folder that SetUp gave the client as its fallback.
    const QString fallback = dataDir.filePath(QStringLiteral("orventa"));
    const QString path = fallback + QStringLiteral("/2021-02-03_orventa.kss");
    client.SetLogFolder(unwritable);
    const Frame f1 = PatternBeacon(12), f2 = PatternBeacon(13);
    QSignalSpy problems(&client, &LiveKissClient::problemShown);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    ASSERT_TRUE(SendAndWaitForRecords(peer, KissDataFrame(f1), 1));
    // Copied now, since the second frame replaces the status, and just the first one carries the
    // notice of the move.
    const QString firstStatus = window.statusText;
    ASSERT_TRUE(SendAndWaitForRecords(peer, KissDataFrame(f2), 2));

    const QString added1 = QString::number(KissDataFrame(f1).size()) +
                           QStringLiteral(" bytes has been added to ") + path;
    const QString added2 = QString::number(KissDataFrame(f2).size()) +
                           QStringLiteral(" bytes has been added to ") + path;
    EXPECT_EQ(firstStatus, added1 + QStringLiteral(" (") + unwritable +
                               QStringLiteral(" cannot be written: the log goes to ") + fallback +
                               QStringLiteral(")"));
    EXPECT_EQ(window.statusText, added2);
    ASSERT_EQ(problems.size(), 1);  // the move is a fault of its own, said once
    EXPECT_EQ(problems.at(0).at(0).toString(),
              unwritable + QStringLiteral(" cannot be written: the log goes to ") + fallback);
    // The first frame is in the fallback file too: finding the folder unwritable did not cost it.
    EXPECT_EQ(FileBytes(path), LogRecord(Reading(0)) + KissDataFrame(f1) + LogRecord(Reading(1)) +
                                   KissDataFrame(f2));
    ExpectImportGivesTheSameRecords({path});
}

TEST_F(LiveClient, LogThatCannotBeWrittenIsReportedAndTheRecordKept) {
    QFile file(logDir.filePath(QStringLiteral("afile")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    client.SetLogFolder(logDir.filePath(QStringLiteral("afile/sub")));
    // The fallback lies below the same plain file, so both places fail.
    client.SetFallbackLogFolder(logDir.filePath(QStringLiteral("afile/data")));
    const Frame frame = KnownBeacon(14);
    QSignalSpy problems(&client, &LiveKissClient::problemShown);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    ASSERT_TRUE(SendAndWaitForRecords(peer, KissDataFrame(frame), 1));

    // Just the beginning is compared, because the system's reason follows. The path named is the
    // one in the chosen folder, not in the fallback.
    EXPECT_TRUE(window.statusText.startsWith(
        logDir.filePath(QStringLiteral("afile/sub/2021-02-03_orventa.kss could not be written: "))))
        << window.statusText.toStdString();
    EXPECT_FALSE(window.statusText.contains(QStringLiteral(" bytes has been added to ")));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.at(0).at(0).toString(), window.statusText);
    // The record is stored and shown even though its frame could not be logged.
    EXPECT_EQ(store.Slot(1).Values, KnownValues(14));
    EXPECT_EQ(window.debugText, DebugLine(Reading(0), frame));
}

TEST_F(LiveClient, FullStoreIsSaidWithEveryFrameAndMovesNothing) {
    // Sets just the count, with no slots filled, to reach the limit; the navigator is moved to
    // match, as it would stand after that many records.
    store.RecordCount = kRecordCapacity;
    window.SetNavigatorMax(kRecordCapacity);
    window.SetHScroll1Value(kRecordCapacity);
    QSignalSpy storeFull(&client, &LiveKissClient::storeFull);
    QSignalSpy problems(&client, &LiveKissClient::problemShown);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    const QByteArray f1 = KissDataFrame(PatternBeacon(15)), f2 = KissDataFrame(PatternBeacon(16));
    Send(peer, f1);
    // The record count cannot show that the frame was handled, since it no longer moves; the clock
    // is still read for each frame.
    ASSERT_TRUE(WaitFor([&] { return clockReadings == 1; }));
    const QString firstStatus = window.statusText;
    Send(peer, f2);
    ASSERT_TRUE(WaitFor([&] { return clockReadings == 2; }));

    // Every frame is logged and every status says why nothing changes.
    const QString path = LogPath(QStringLiteral("2021-02-03"));
    const QString full = QStringLiteral("; store full (10000 records): not shown");
    EXPECT_EQ(firstStatus, QString::number(f1.size()) +
                               QStringLiteral(" bytes has been added to ") + path + full);
    EXPECT_EQ(window.statusText, QString::number(f2.size()) +
                                     QStringLiteral(" bytes has been added to ") + path + full);
    EXPECT_EQ(store.RecordCount, kRecordCapacity);
    EXPECT_EQ(FileBytes(path), LogRecord(Reading(0)) + f1 + LogRecord(Reading(1)) + f2);
    EXPECT_EQ(window.chartDraws, 0);
    EXPECT_EQ(storeFull.size(), 1);  // for the first frame refused
    // A full store has a signal of its own and is not reported as a problem as well.
    EXPECT_TRUE(problems.isEmpty());
}

TEST_F(LiveClient, FrameThatNeverEndsIsDroppedAndSaid) {
    // The bytes go straight to ReceiveBytes without a connection, so the test decides how they are
    // split and can check the results as soon as each call returns.
    QSignalSpy problems(&client, &LiveKissClient::problemShown);

    // 200 KB without a FEND, in reads of any size, then the FEND.
    client.ReceiveBytes(QByteArray(1, '\xC0') + QByteArray(kMaxUnfinishedKissFrame + 1, 'x'));
    // The first call went one byte over the limit; this one brings the total after the opening C0
    // to 200000, the number in the message.
    client.ReceiveBytes(QByteArray(200000 - kMaxUnfinishedKissFrame - 1, 'y'));
    EXPECT_TRUE(problems.isEmpty());  // said with its real size, once it is known
    client.ReceiveBytes(QByteArray(1, '\xC0'));

    const QString expected =
        QStringLiteral("TCP client: 200000 bytes without a frame end were dropped");
    EXPECT_EQ(window.statusText, expected);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.at(0).at(0).toString(), expected);
    // The dropped bytes never count as a frame: the clock is not read for them.
    EXPECT_EQ(clockReadings, 0);
}

}  // namespace
}  // namespace orventa
