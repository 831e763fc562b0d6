#include "sources/live_client.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "decoding/beacon_decoder.h"
#include "decoding/channel_catalogue.h"
#include "decoding/in_memory_main_window.h"
#include "sources/kiss_file_import.h"
#include "sources/live_client_controls.h"
#include "support/frames.h"

namespace orventa {
namespace {

using testing::BeaconFrame;
using testing::HexText;
using testing::KissDataFrame;
using testing::KissTextTimestamp;
using testing::PatternBeacon;
using testing::Put;

using Frame = std::vector<std::uint8_t>;
using Values = std::array<double, kChannelCount>;

constexpr int kWaitMs = 10000;  // only an upper bound: every wait ends at its condition

// The 30-byte record the log holds before each frame.
QByteArray LogRecord(const QString& rxTime) {
    const QByteArray record = KissTextTimestamp(rxTime.toLatin1() + " UTC");
    EXPECT_EQ(record.size(), 30);
    return record;
}

QString DebugLine(const QString& rxTime, const Frame& frame) {
    return rxTime + QStringLiteral(" | ") + HexText(frame) + QStringLiteral("\r\n");
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kWaitMs);
}

class LiveClient : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        ASSERT_TRUE(dataDir.isValid());
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        InitChannelCatalogue(window);
        client.SetFallbackLogFolder(dataDir.filePath(QStringLiteral("orventa")));
        client.SetClock([this] { return Reading(clockReadings++); });
        client.SetServer(QStringLiteral("127.0.0.1"), server.serverPort());
    }

    // The clock's text at reading i: one second later at each reading.
    QString Reading(int i) const {
        return clockStart.addMSecs(clockStepMs * i)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }

    // Connects the client, or the box Check5, and returns the server's end.
    QTcpSocket* Accept() {
        if (!WaitFor([this] { return server.hasPendingConnections(); })) {
            return nullptr;
        }
        QTcpSocket* peer = server.nextPendingConnection();
        return WaitFor([this] { return client.State() == LiveState::Connected; }) ? peer : nullptr;
    }
    QTcpSocket* ConnectPeer() {
        client.Connect();
        return Accept();
    }

    static void Send(QTcpSocket* peer, const QByteArray& bytes) {
        peer->write(bytes);
        peer->flush();
    }

    // Sends the bytes and waits until the client has counted `records`.
    bool SendAndWaitForRecords(QTcpSocket* peer, const QByteArray& bytes, int records) {
        Send(peer, bytes);
        return WaitFor([&] { return store.RecordCount == records; });
    }

    QString LogPath(const QString& day) const {
        return logDir.filePath(day + QStringLiteral("_orventa.kss"));
    }

    // Importing the written log gives the same records, with the log's times.
    void ExpectImportGivesTheSameRecords(const QStringList& paths) {
        RecordStore imported;
        InMemoryMainWindow importWindow;
        InitChannelCatalogue(importWindow);
        for (const QString& path : paths) {
            EXPECT_EQ(ReadKissFile(imported, importWindow, path), QString());
        }
        ASSERT_EQ(imported.RecordCount, store.RecordCount);
        for (int n = 1; n <= store.RecordCount; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(imported.Slot(n).Values, store.Slot(n).Values);
            EXPECT_EQ(imported.Slot(n).RxTime, store.Slot(n).RxTime + QStringLiteral(" UTC"));
        }
    }

    QTemporaryDir logDir;
    QTemporaryDir dataDir;
    QDateTime clockStart{QDate(2021, 2, 3), QTime(10, 0), Qt::UTC};
    qint64 clockStepMs = 1000;
    int clockReadings = 0;
    RecordStore store;
    InMemoryMainWindow window;
    QTcpServer server;
    LiveKissClient client{store, window, logDir.path()};
};

TEST_F(LiveClient, OneFramePerWriteIsDecodedLoggedAndShown) {
    const Frame frames[] = {PatternBeacon(1), PatternBeacon(2), PatternBeacon(3)};
    QSignalSpy counted(&client, &LiveKissClient::recordCounted);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    QByteArray expectedLog;
    QString expectedDebug;
    for (int i = 0; i < 3; ++i) {
        const QByteArray sent = KissDataFrame(frames[i]);
        ASSERT_TRUE(SendAndWaitForRecords(peer, sent, i + 1));
        expectedLog += LogRecord(Reading(i)) + sent;
        expectedDebug += DebugLine(Reading(i), frames[i]);
        EXPECT_EQ(window.statusText, QString::number(sent.size()) +
                                         QStringLiteral(" bytes has been added to ") +
                                         LogPath(QStringLiteral("2021-02-03")));
        EXPECT_EQ(window.counterText, QStringLiteral("#%1 / %1").arg(i + 1));
    }

    EXPECT_EQ(clockReadings, 3);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(store.Slot(n).Values, testing::DecodedValues(frames[n - 1]));
        EXPECT_EQ(store.Slot(n).RxTime, Reading(n - 1));
    }
    EXPECT_EQ(window.debugText, expectedDebug);
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-03"))), expectedLog);
    EXPECT_EQ(counted.size(), 3);
    EXPECT_EQ(counted.at(2).at(0).toInt(), 3);
    // The chart covers every record; the grid and the navigator show the newest.
    EXPECT_EQ(window.navigatorMax, 3);
    EXPECT_EQ(window.chart.values.size(), 3u);
    EXPECT_EQ(window.label4, QStringLiteral("RX Timestamp: ") + Reading(2));
    ExpectImportGivesTheSameRecords({LogPath(QStringLiteral("2021-02-03"))});
}

TEST_F(LiveClient, FrameSplitOverThreeWritesIsHandledOnceComplete) {
    Frame frame = PatternBeacon(4);
    Put(frame, 40, {0xC0, 0xDB, 0xDC});
    const QByteArray sent = KissDataFrame(frame);
    // Cut right after the escape byte that stands for the first 0xC0, and in
    // the middle of the data.
    const qsizetype firstCut = sent.indexOf('\xDB') + 1;
    const qsizetype secondCut = 150;
    ASSERT_GT(secondCut, firstCut);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    Send(peer, sent.first(firstCut));
    ASSERT_TRUE(WaitFor([&] { return client.UnfinishedFrameBytes() == firstCut - 1; }));
    Send(peer, sent.sliced(firstCut, secondCut - firstCut));
    ASSERT_TRUE(WaitFor([&] { return client.UnfinishedFrameBytes() == secondCut - 1; }));
    EXPECT_EQ(store.RecordCount, 0);
    EXPECT_EQ(clockReadings, 0);
    EXPECT_FALSE(QFileInfo::exists(LogPath(QStringLiteral("2021-02-03"))));
    ASSERT_TRUE(SendAndWaitForRecords(peer, sent.sliced(secondCut), 1));

    EXPECT_EQ(client.UnfinishedFrameBytes(), 0);
    EXPECT_EQ(store.Slot(1).Values, testing::DecodedValues(frame));
    EXPECT_EQ(window.debugText, DebugLine(Reading(0), frame));
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-03"))), LogRecord(Reading(0)) + sent);
    ExpectImportGivesTheSameRecords({LogPath(QStringLiteral("2021-02-03"))});
}

TEST_F(LiveClient, SeveralFramesInOneWriteAreEachLoggedWithTheirDelimiters) {
    const Frame frames[] = {PatternBeacon(5), PatternBeacon(6), PatternBeacon(7)};
    QByteArray backToBack;
    QByteArray sharedDelimiters(1, '\xC0');
    for (const Frame& frame : frames) {
        backToBack += KissDataFrame(frame);
        sharedDelimiters += KissDataFrame(frame).sliced(1);
    }
    for (const QByteArray& stream : {backToBack, sharedDelimiters}) {
        SCOPED_TRACE(stream.size());
        QTemporaryDir folder;
        client.SetLogFolder(folder.path());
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
            EXPECT_EQ(store.Slot(i + 1).Values, testing::DecodedValues(frames[i]));
        }
        EXPECT_EQ(window.debugText, expectedDebug);
        const QString path = QDir(folder.path()).filePath(QStringLiteral("2021-02-03_orventa.kss"));
        EXPECT_EQ(FileBytes(path), expectedLog);
        EXPECT_EQ(window.counterText, QStringLiteral("#3 / 3"));
        ExpectImportGivesTheSameRecords({path});
    }
}

TEST_F(LiveClient, TimestampFramesAndOtherFramesAreLoggedButOnlyBeaconsCounted) {
    const Frame beacon1 = PatternBeacon(8), beacon2 = PatternBeacon(9);
    const QByteArray timestamp = KissTextTimestamp("2020-01-01 00:00:00.000 UTC");
    const QByteArray tenBytes = KissDataFrame(Frame(10, 0x41));
    const QByteArray stream = QByteArray("noise before the first FEND") + timestamp +
                              KissDataFrame(beacon1) + QByteArray("\xC0xyz\xC0") +
                              KissDataFrame(Frame(9, 0x42)) + KissDataFrame(beacon2) + tenBytes +
                              KissDataFrame(Frame(238, 0x43));
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    Send(peer, stream);
    ASSERT_TRUE(WaitFor([&] { return clockReadings == 5; }));

    EXPECT_EQ(store.RecordCount, 2);
    EXPECT_EQ(store.Slot(1).RxTime, Reading(1));
    EXPECT_EQ(store.Slot(2).RxTime, Reading(2));
    EXPECT_EQ(window.debugText, DebugLine(Reading(1), beacon1) + DebugLine(Reading(2), beacon2));
    EXPECT_EQ(store.CurrentFrameHex, HexText(Frame(238, 0x43)));
    const QString path = LogPath(QStringLiteral("2021-02-03"));
    EXPECT_EQ(FileBytes(path), LogRecord(Reading(0)) + timestamp + LogRecord(Reading(1)) +
                                   KissDataFrame(beacon1) + LogRecord(Reading(2)) +
                                   KissDataFrame(beacon2) + LogRecord(Reading(3)) + tenBytes +
                                   LogRecord(Reading(4)) + KissDataFrame(Frame(238, 0x43)));
    EXPECT_EQ(window.counterText, QStringLiteral("#2 / 2"));
    EXPECT_EQ(window.label4, QStringLiteral("RX Timestamp: ") + Reading(2));
    ExpectImportGivesTheSameRecords({path});
}

TEST_F(LiveClient, EscapedDelimiterAndEscapeBytesDecodeToTheirValues) {
    Frame frame = BeaconFrame();
    Put(frame, 38, {0xC0, 0xDB, 0xDB, 0xDC, 0xDB, 0xDD});
    Put(frame, 200, {0xC0, 0xC0, 0xDB, 0xDB});
    const QByteArray sent = KissDataFrame(frame);
    ASSERT_EQ(sent.count('\xC0'), 2);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    ASSERT_TRUE(SendAndWaitForRecords(peer, sent, 1));

    EXPECT_EQ(std::vector<double>(store.Slot(1).Values.begin(), store.Slot(1).Values.begin() + 6),
              std::vector<double>({0xC0, 0xDB, 0xDB, 0xDC, 0xDB, 0xDD}));
    EXPECT_EQ(store.Slot(1).Values, testing::DecodedValues(frame));
    EXPECT_EQ(store.CurrentFrameHex, HexText(frame));
    EXPECT_EQ(window.label5, QStringLiteral("SRC-1->DEST"));
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-03"))), LogRecord(Reading(0)) + sent);
    ExpectImportGivesTheSameRecords({LogPath(QStringLiteral("2021-02-03"))});
}

TEST_F(LiveClient, EachFrameReadsTheClockOnceSoItsFileAndTimeAgreeAtMidnight) {
    clockStart = QDateTime(QDate(2021, 2, 3), QTime(23, 59, 59, 999), Qt::UTC);
    clockStepMs = 1;
    const Frame before = PatternBeacon(10), after = PatternBeacon(11);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    ASSERT_TRUE(SendAndWaitForRecords(peer, KissDataFrame(before) + KissDataFrame(after), 2));

    ASSERT_EQ(Reading(1), QStringLiteral("2021-02-04 00:00:00.000"));
    EXPECT_EQ(clockReadings, 2);
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-03"))),
              LogRecord(Reading(0)) + KissDataFrame(before));
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-04"))),
              LogRecord(Reading(1)) + KissDataFrame(after));
    EXPECT_EQ(window.debugText, DebugLine(Reading(0), before) + DebugLine(Reading(1), after));
    ExpectImportGivesTheSameRecords(
        {LogPath(QStringLiteral("2021-02-03")), LogPath(QStringLiteral("2021-02-04"))});
}

TEST_F(LiveClient, UnwritableLogFolderSendsTheLogToTheDataFolderAndSaysSoOnce) {
    QFile file(logDir.filePath(QStringLiteral("afile")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString unwritable = logDir.filePath(QStringLiteral("afile/sub"));
    const QString fallback = dataDir.filePath(QStringLiteral("orventa"));
    const QString path = fallback + QStringLiteral("/2021-02-03_orventa.kss");
    client.SetLogFolder(unwritable);
    const Frame f1 = PatternBeacon(12), f2 = PatternBeacon(13);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    ASSERT_TRUE(SendAndWaitForRecords(peer, KissDataFrame(f1), 1));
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
    EXPECT_EQ(FileBytes(path), LogRecord(Reading(0)) + KissDataFrame(f1) + LogRecord(Reading(1)) +
                                   KissDataFrame(f2));
    ExpectImportGivesTheSameRecords({path});
}

TEST_F(LiveClient, LogThatCannotBeWrittenIsReportedAndTheRecordKept) {
    QFile file(logDir.filePath(QStringLiteral("afile")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    client.SetLogFolder(logDir.filePath(QStringLiteral("afile/sub")));
    client.SetFallbackLogFolder(logDir.filePath(QStringLiteral("afile/data")));
    const Frame frame = PatternBeacon(14);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    ASSERT_TRUE(SendAndWaitForRecords(peer, KissDataFrame(frame), 1));

    EXPECT_TRUE(window.statusText.startsWith(
        logDir.filePath(QStringLiteral("afile/sub/2021-02-03_orventa.kss could not be written: "))))
        << window.statusText.toStdString();
    EXPECT_FALSE(window.statusText.contains(QStringLiteral(" bytes has been added to ")));
    EXPECT_EQ(store.Slot(1).Values, testing::DecodedValues(frame));
    EXPECT_EQ(window.debugText, DebugLine(Reading(0), frame));
}

TEST_F(LiveClient, FullStoreIsSaidWithEveryFrameAndMovesNothing) {
    store.RecordCount = kRecordCapacity;
    window.SetNavigatorMax(kRecordCapacity);
    window.SetHScroll1Value(kRecordCapacity);
    QTcpSocket* peer = ConnectPeer();
    ASSERT_NE(peer, nullptr);

    const QByteArray f1 = KissDataFrame(PatternBeacon(15)), f2 = KissDataFrame(PatternBeacon(16));
    Send(peer, f1);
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
}

// --- the window's side: Check5, Label2, Shape10, Timer1 ---

class LiveClientWindow : public LiveClient {
  protected:
    void Tick() { controls.Timer1Tick(); }

    LiveClientControls controls{client, window};
};

TEST_F(LiveClientWindow, ConnectedServerGivesGreenAndClearingTheBoxGreyAtOnce) {
    EXPECT_TRUE(controls.Timer1().isActive());
    controls.Check5Click(true);
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);

    Tick();
    EXPECT_EQ(window.label2, QStringLiteral("Connected"));
    EXPECT_EQ(window.shape10Color, 0x00FF00u);
    EXPECT_TRUE(controls.Timer1().isActive());

    Send(peer, KissDataFrame(PatternBeacon(1)) + QByteArray("\xC0\x00"
                                                            "abc",
                                                            5));
    ASSERT_TRUE(WaitFor([&] { return client.UnfinishedFrameBytes() == 4; }));
    controls.Check5Click(false);

    EXPECT_EQ(window.label2, QStringLiteral("Closed"));
    EXPECT_EQ(window.shape10Color, 0xC0C0C0u);
    EXPECT_EQ(client.State(), LiveState::Closed);
    EXPECT_FALSE(controls.Timer1().isActive());
    EXPECT_EQ(window.statusText,
              QStringLiteral("Connection closed: 4 bytes of an unfinished frame were dropped"));
    EXPECT_EQ(store.RecordCount, 1);
    EXPECT_TRUE(WaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(window.messageBoxes.isEmpty());
}

TEST_F(LiveClientWindow, ServerClosingMidFrameGivesYellowAndCountsTheDroppedBytes) {
    QSignalSpy ended(&client, &LiveKissClient::connectionEnded);
    controls.Check5Click(true);
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    const QByteArray beacon = KissDataFrame(PatternBeacon(2));
    const QByteArray unfinished =
        QByteArray(1, '\xC0') + QByteArray(1, '\x00') + QByteArray(56, 'u');

    Send(peer, beacon + unfinished);
    peer->disconnectFromHost();
    const QString expected = QStringLiteral(
        "Connection closed by the server: 57 bytes of an unfinished frame were dropped");
    ASSERT_TRUE(WaitFor([&] { return window.statusText == expected; }))
        << window.statusText.toStdString();

    EXPECT_EQ(store.RecordCount, 1);
    EXPECT_EQ(FileBytes(LogPath(QStringLiteral("2021-02-03"))), LogRecord(Reading(0)) + beacon);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.at(0).at(0).toString(), expected);
    Tick();
    EXPECT_EQ(window.label2, QStringLiteral("Peer is closing the connection"));
    EXPECT_EQ(window.shape10Color, 0xFFFF00u);
    EXPECT_TRUE(controls.Timer1().isActive());  // the box stays checked; no reconnect
    EXPECT_FALSE(server.hasPendingConnections());

    controls.Check5Click(false);
    EXPECT_EQ(window.label2, QStringLiteral("Closed"));
    EXPECT_EQ(window.shape10Color, 0xC0C0C0u);
}

TEST_F(LiveClientWindow, RefusedPortGivesRedWithTheReasonAndANewClickConnectsAfresh) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    client.SetServer(QStringLiteral("127.0.0.1"), closedPort);
    QSignalSpy ended(&client, &LiveKissClient::connectionEnded);

    controls.Check5Click(true);
    ASSERT_TRUE(WaitFor([&] { return ended.size() == 1; }));

    Tick();
    EXPECT_EQ(window.label2, QStringLiteral("Error"));
    EXPECT_EQ(window.shape10Color, 0xFF0000u);
    EXPECT_FALSE(client.ErrorText().isEmpty());
    EXPECT_EQ(window.statusText, QStringLiteral("TCP client: ") + client.ErrorText());
    EXPECT_EQ(ended.at(0).at(0).toString(), window.statusText);
    EXPECT_TRUE(window.messageBoxes.isEmpty());

    client.SetServer(QStringLiteral("127.0.0.1"), server.serverPort());
    controls.Check5Click(true);
    ASSERT_NE(Accept(), nullptr);
    Tick();
    EXPECT_EQ(window.label2, QStringLiteral("Connected"));
    EXPECT_EQ(client.ErrorText(), QString());
}

struct NoServerCase {
    const char* name;
    QString host;
    std::optional<quint16> port;
    QString problem;
    QString status;
};

TEST_F(LiveClientWindow, NoServerConfiguredGivesRedWithTheReason) {
    const NoServerCase cases[] = {
        {"no host", QString(), 8001, {}, "TCP client: no server configured in conf.ini"},
        {"no port",
         QStringLiteral("127.0.0.1"),
         std::nullopt,
         {},
         "TCP client: no server configured in conf.ini"},
        {"port that is not a port", QStringLiteral("127.0.0.1"), std::nullopt,
         "TCP_PORT \"80x\" is not a port number 1-65535",
         "TCP client: TCP_PORT \"80x\" is not a port number 1-65535"},
    };
    for (const NoServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        window.statusText.clear();
        client.SetServer(c.host, c.port, c.problem);
        QSignalSpy ended(&client, &LiveKissClient::connectionEnded);

        controls.Check5Click(true);

        EXPECT_EQ(window.label2, QStringLiteral("Error"));
        EXPECT_EQ(window.shape10Color, 0xFF0000u);
        EXPECT_EQ(window.statusText, c.status);
        EXPECT_TRUE(WaitFor([&] { return ended.size() == 1; }));
        EXPECT_TRUE(window.messageBoxes.isEmpty());
        EXPECT_FALSE(server.hasPendingConnections());
    }
}

}  // namespace
}  // namespace orventa
