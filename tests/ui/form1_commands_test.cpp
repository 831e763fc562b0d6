// The main window's commands and live reception, driven as a user would:
// menu actions, the "S" button, keys on the navigator, a real KISS server.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "forwarding/sids_forwarder.h"
#include "support/files.h"
#include "support/http_test_server.h"
#include "ui/channel_chart_view.h"
#include "ui/eliding_line_edit.h"
#include "ui/form1_fixture.h"

namespace orventa {
namespace {

class Form1Commands : public Form1Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Status() { return Find<QLineEdit>("Text4")->text(); }
    QString Counter() { return Find<QLineEdit>("Text2")->text(); }

    // Connects the TCP client to a server of the test's own.
    QTcpSocket* ConnectLive() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        settings.RemoteHost = QStringLiteral("LOCALHOST");
        settings.RemotePort = server.serverPort();
        window.SetLiveLogFolder(dir.path());
        QTest::mouseClick(Find<QCheckBox>("Check5"), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000)) {
            return nullptr;
        }
        return server.nextPendingConnection();
    }

    // Bytes in the daily logs the client has written.
    qint64 LoggedBytes() {
        qint64 total = 0;
        for (const QFileInfo& log : QDir(dir.path()).entryInfoList({QStringLiteral("*.kss")})) {
            total += log.size();
        }
        return total;
    }

    // Sends one beacon and waits until the client has logged it.
    bool SendBeacon(QTcpSocket* peer, int seed) {
        const qint64 before = LoggedBytes();
        peer->write(testing::KissDataFrame(testing::PatternBeacon(seed)));
        const bool logged = QTest::qWaitFor([&] { return LoggedBytes() > before; }, 5000);
        QCoreApplication::processEvents();  // the navigator takes its maximum
        return logged;
    }

    QTemporaryDir dir;
    QTcpServer server;
};

TEST_F(Form1Commands, NavigatorIsWorkedFromTheKeyboard) {
    AddRecords(40);
    auto* navigator = Find<QScrollBar>("HScroll1");
    EXPECT_NE(navigator->focusPolicy() & Qt::ClickFocus, 0);
    const struct {
        Qt::Key key;
        int position;
    } steps[] = {
        {Qt::Key_Right, 2},   {Qt::Key_PageDown, 12}, {Qt::Key_Left, 11}, {Qt::Key_End, 40},
        {Qt::Key_PageUp, 30}, {Qt::Key_Home, 1},      {Qt::Key_Down, 2},  {Qt::Key_Up, 1},
        {Qt::Key_PageUp, 1},  // never below the first record
    };
    for (const auto& step : steps) {
        QTest::keyClick(navigator, step.key);
        EXPECT_EQ(navigator->value(), step.position) << step.key;
        EXPECT_EQ(Counter(), QStringLiteral("#%1 / 40").arg(step.position));
        EXPECT_EQ(Find<QLabel>("Label4")->text(),
                  QStringLiteral("RX Timestamp: ") + store.Slot(step.position).RxTime);
    }
}

TEST_F(Form1Commands, RedrawKeepsTheGridOnTheCountersRecord) {
    AddRecords(5);
    Find<QScrollBar>("HScroll1")->setValue(3);
    QTest::mouseClick(Find<QCheckBox>("Check1"), Qt::LeftButton);  // redraws the chart
    EXPECT_EQ(Counter(), QStringLiteral("#3 / 5"));
    EXPECT_EQ(Find<QLabel>("Label4")->text(),
              QStringLiteral("RX Timestamp: ") + store.Slot(3).RxTime);
}

TEST_F(Form1Commands, ButtonsAndMenuItemsRunTheirCommands) {
    AddRecords(3);
    store.CurrentPath = dir.filePath(QStringLiteral("pass.kss"));
    window.findChild<QAction*>(QStringLiteral("WriteTLMFile"))->trigger();
    EXPECT_EQ(Status(), dir.filePath(QStringLiteral("pass.tlm")) + " has been written");

    settings.ImageFolder = dir.path() + u'/';
    QTest::mouseClick(Find<QPushButton>("Command1"), Qt::LeftButton);
    // The bitmap was saved; whether the converter then ran is its own affair.
    EXPECT_TRUE(Status() == dir.filePath(QStringLiteral("pass.bmp")) + " saved" ||
                Status() == dir.filePath(QStringLiteral("pass.png")) + " converted and saved")
        << Status().toStdString();
}

TEST_F(Form1Commands, UnreadableFilesAreNamedWithTheirReason) {
    const QString missing = dir.filePath(QStringLiteral("missing.kss"));
    const QString folder = dir.filePath(QStringLiteral("folder.kss"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.kss")));

    const QList<FileFailure> failures = window.ImportFilesAtStart({missing, folder});
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(Status(), folder + " could not be read: is a folder; " + missing +
                            " could not be read: " + failures[1].reason);
    EXPECT_FALSE(failures[1].reason.isEmpty());
    EXPECT_TRUE(Counter().isEmpty());  // no record, so no record number
}

// A file given at start (a double-click on a .kss): what its import says
// comes first, and which conf.ini was read stays behind it.
TEST_F(Form1Commands, FilesAtStartKeepTheSettingsStatus) {
    const QString input = testing::WriteFile(dir, QStringLiteral("2021-02-03_orventa.kss"),
                                             testing::SimulatedLog(3));
    window.ShowStatus(QStringLiteral("Settings read from /etc/xdg/orventa-telemetry/conf.ini"));
    ASSERT_TRUE(window.ImportFilesAtStart({input}).isEmpty());
    EXPECT_TRUE(Status().endsWith(
        QStringLiteral("; Settings read from /etc/xdg/orventa-telemetry/conf.ini")))
        << Status().toStdString();
    EXPECT_FALSE(Status().startsWith(QStringLiteral("Settings read from")));
}

TEST_F(Form1Commands, WriteCsvFileSavesWhatOrventaDecodePrints) {
    const QByteArray log = testing::SimulatedLog(30);
    const QString input = testing::WriteFile(dir, QStringLiteral("2021-02-03_orventa.kss"), log);
    ASSERT_TRUE(window.ImportFilesAtStart({input}).isEmpty());
    const QString target = dir.filePath(QStringLiteral("export.csv"));

    QString proposed;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        proposed = dialog->selectedFiles().value(0);
        dialog->selectFile(target);
        static_cast<QDialog*>(dialog)->accept();
    });
    window.findChild<QAction*>(QStringLiteral("WriteCSVFile"))->trigger();

    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("2021-02-03_orventa.csv")));
    EXPECT_EQ(Status(), target + " has been written: 30 records");
    QProcess decoder;
    decoder.start(QStringLiteral(ORVENTA_DECODE_PATH), {input});
    ASSERT_TRUE(decoder.waitForFinished(30000));
    const QByteArray printed = decoder.readAllStandardOutput();
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), printed);
    EXPECT_EQ(printed.count('\n'), 31);
}

TEST_F(Form1Commands, LiveRecordsAreFollowedOnlyFromTheNewest) {
    QTcpSocket* peer = ConnectLive();
    ASSERT_NE(peer, nullptr);
    auto* navigator = Find<QScrollBar>("HScroll1");
    for (int seed = 1; seed <= 5; ++seed) {
        ASSERT_TRUE(SendBeacon(peer, seed));
    }
    ASSERT_EQ(store.RecordCount, 5);
    EXPECT_EQ(navigator->value(), 5);

    // Stepped back to record 2: a new record does not take the view away.
    navigator->setValue(2);
    const QString shownTime = Find<QLabel>("Label4")->text();
    ASSERT_TRUE(SendBeacon(peer, 6));
    EXPECT_EQ(navigator->value(), 2);
    EXPECT_EQ(Counter(), QStringLiteral("#2 / 6"));
    EXPECT_EQ(Find<QLabel>("Label4")->text(), shownTime);

    // Back on the newest: the next record is shown as it arrives.
    navigator->setValue(6);
    ASSERT_TRUE(SendBeacon(peer, 7));
    EXPECT_EQ(navigator->value(), 7);
    EXPECT_EQ(Counter(), QStringLiteral("#7 / 7"));
    EXPECT_EQ(Find<QLabel>("Label4")->text(),
              QStringLiteral("RX Timestamp: ") + store.Slot(7).RxTime);

    // A read that adds no record (half a frame) moves and redraws nothing.
    navigator->setValue(3);
    const auto draws = Find<ChannelChartView>("MSChart1")->Shown().values.size();
    peer->write(testing::KissDataFrame(testing::PatternBeacon(8)).left(100));
    QTest::qWait(200);
    EXPECT_EQ(navigator->value(), 3);
    EXPECT_EQ(Counter(), QStringLiteral("#3 / 7"));
    EXPECT_EQ(Find<ChannelChartView>("MSChart1")->Shown().values.size(), draws);
}

// Zoomed into a stretch, the chart stays there while live records arrive;
// with its right edge on the newest record it moves on with the new ones.
TEST_F(Form1Commands, LiveRecordsKeepTheChartsZoom) {
    QTcpSocket* peer = ConnectLive();
    ASSERT_NE(peer, nullptr);
    for (int seed = 1; seed <= 30; ++seed) {
        ASSERT_TRUE(SendBeacon(peer, seed));
    }
    auto* chart = Find<ChannelChartView>("MSChart1");
    ASSERT_EQ(chart->Shown().values.size(), 30u);
    chart->xAxis->setRange(5.5, 15.5);
    ASSERT_TRUE(SendBeacon(peer, 31));
    ASSERT_EQ(chart->Shown().values.size(), 31u);
    EXPECT_EQ(chart->xAxis->range(), QCPRange(5.5, 15.5));

    chart->xAxis->setRange(21.5, 31.5);
    ASSERT_TRUE(SendBeacon(peer, 32));
    EXPECT_EQ(chart->xAxis->range(), QCPRange(22.5, 32.5));
}

TEST_F(Form1Commands, FullStoreSaysSoWithEveryLiveFrame) {
    store.RecordCount = kRecordCapacity;
    window.SetNavigatorMax(kRecordCapacity);
    QTcpSocket* peer = ConnectLive();
    ASSERT_NE(peer, nullptr);
    for (int seed = 1; seed <= 2; ++seed) {
        ASSERT_TRUE(SendBeacon(peer, seed));
        EXPECT_TRUE(Status().contains(" bytes has been added to "));
        EXPECT_TRUE(Status().endsWith("; store full (10000 records): not shown"))
            << Status().toStdString();
    }
    EXPECT_EQ(store.RecordCount, kRecordCapacity);
}

// Live frames go to the forwarder. Its state stays on the SiDS lamp and in
// the lamp's tooltip (counts, and why it fails); the status line says what
// just happened, as it is shown: that forwarding stopped, once, then each
// frame's logging, and once that it works again.
TEST_F(Form1Commands, ForwardingStateShowsOnItsLampAndTheStatusLineSaysWhatHappened) {
    QTcpServer probe;  // a port where nothing listens yet
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    SidsStation station;
    station.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(port));
    station.callsign = QStringLiteral("DL1ABC");
    station.noradId = 99999;
    SidsForwarder forwarder(station, dir.filePath(QStringLiteral("outbox")), QStringLiteral("0.2"));
    forwarder.SetRetryDelays(20, 80);
    ASSERT_EQ(forwarder.Start(), QString());
    auto* sidsLamp = Find<QWidget>("SidsLamp");
    const auto color = [](QWidget* lamp) { return lamp->palette().color(QPalette::Window); };
    EXPECT_EQ(color(sidsLamp), QColor(192, 192, 192));  // off until forwarding is set up
    window.ShareLiveFrames(forwarder);
    EXPECT_EQ(color(sidsLamp), QColor(0, 255, 0));
    const auto shown = [&] { return Find<ElidingLineEdit>("Text4")->ShownText(); };

    QTcpSocket* peer = ConnectLive();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(SendBeacon(peer, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder.Failing(); }, 5000));
    EXPECT_TRUE(shown().startsWith(QStringLiteral("SiDS forwarding to 127.0.0.1:%1 stopped (").arg(port)))
        << shown().toStdString();
    ASSERT_TRUE(SendBeacon(peer, 2));
    // What just happened, whole at its start and end, and nothing of the
    // forwarding's state in front of it.
    EXPECT_FALSE(shown().contains(QStringLiteral("SiDS"))) << shown().toStdString();
    EXPECT_TRUE(shown().endsWith(QStringLiteral("_orventa.kss"))) << shown().toStdString();
    EXPECT_EQ(color(sidsLamp), QColor(255, 0, 0));
    EXPECT_TRUE(sidsLamp->toolTip().contains("0 sent, 2 queued, 0 rejected"))
        << sidsLamp->toolTip().toStdString();
    EXPECT_TRUE(sidsLamp->toolTip().contains(QStringLiteral("stopped (")))
        << sidsLamp->toolTip().toStdString();

    testing::HttpTestServer sids;
    ASSERT_TRUE(sids.Start(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder.Idle(); }, 5000));
    EXPECT_EQ(shown(), QStringLiteral("SiDS forwarding to 127.0.0.1:%1 works again").arg(port));
    EXPECT_EQ(color(sidsLamp), QColor(0, 255, 0));
    EXPECT_TRUE(sidsLamp->toolTip().contains("2 sent, 0 queued, 0 rejected"))
        << sidsLamp->toolTip().toStdString();
    EXPECT_FALSE(sidsLamp->toolTip().contains(QStringLiteral("stopped (")));
    ASSERT_TRUE(SendBeacon(peer, 3));
    EXPECT_FALSE(shown().startsWith("SiDS")) << shown().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sids.DeliveredBodies().size() == 3; }, 5000));

    // The connection's lamp tells of the connection, and when a frame came.
    // At Timer1's next tick.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Find<QWidget>("Shape10")->toolTip().startsWith("TCP client: Connected; last frame ");
        },
        5000))
        << Find<QWidget>("Shape10")->toolTip().toStdString();
}

}  // namespace
}  // namespace orventa
