/*
 * Drives the real main window through simulated clicks, keys and setters, and through a local TCP
 * server, then reads back what its widgets show. Widgets are found by object name, so a changed
 * name breaks a test when it runs and not when it is built. Records come from AddRecords, which
 * decodes generated beacons into the store and then turns the event loop once, so the navigator
 * already has its new maximum. GoogleTest builds a new fixture for each test, so store, settings
 * and window start fresh.
 */
#include "ui/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "decoding/beacon_decoder.h"
#include "decoding/channel_catalogue.h"
#include "support/frames.h"
#include "ui/channel_chart_view.h"
#include "ui/form1_fixture.h"

namespace orventa {
namespace {

TEST_F(Form1Test, WindowHasItsCaptionFixedSizeAndNoMaximizeButton) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ORVENTA Telemetry Decoder"));
    // The central widget is measured because the menu bar takes its height outside the client
    // area.
    EXPECT_EQ(window.centralWidget()->size(), QSize(712, 759));
    // Equal minimum and maximum sizes are what keeps a Qt window from being resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(Form1Test, ElementsStandWhereTheLayoutPutsThem) {
    const struct {
        const char* name;
        QRect geometry;  // pixels, relative to the client area
    } cases[] = {
        {"Check5", {8, 8, 81, 17}},      {"Shape10", {104, 12, 17, 9}},
        {"Label2", {128, 8, 227, 17}},   {"SharingLamps", {360, 8, 142, 17}},
        {"Label5", {510, 8, 187, 17}},
        {"SSTab1", {8, 32, 697, 321}},   {"Label3", {168, 368, 217, 17}},
        {"Label4", {392, 368, 305, 17}}, {"Frame1", {8, 392, 697, 329}},
        {"Command1", {8, 728, 33, 21}},  {"HScroll1", {616, 728, 89, 25}},
    };
    for (const auto& c : cases) {
        QWidget* widget = Find<QWidget>(QString::fromLatin1(c.name));
        // Find has already recorded a missing widget, but it returns null and goes on; the
        // assertion stops before the pointer is used.
        ASSERT_NE(widget, nullptr);
        // mapTo adds up the offsets of all parents in between, so nested widgets and direct
        // children compare in the same coordinates. It needs the central widget to be an ancestor.
        const QRect inClient(widget->mapTo(window.centralWidget(), QPoint()), widget->size());
        EXPECT_EQ(inClient, c.geometry) << c.name;
    }
    // geometry() counts from the direct parent, so these two rectangles are not client coordinates
    // like the table's. Both end at 321 (16 + 305 and 304 + 17): the check box covers the lower
    // right part of the chart.
    EXPECT_EQ(Find<QWidget>("MSChart1")->geometry(), QRect(8, 16, 681, 305));
    EXPECT_EQ(Find<QWidget>("Check1")->geometry(), QRect(648, 304, 25, 17));
    EXPECT_EQ(InTabs(Find<QWidget>("Text5")), QPoint(8, 24));
    EXPECT_EQ(Find<QWidget>("Text5")->size(), QSize(681, 289));
}

TEST_F(Form1Test, ChannelGridFollowsThePlacementRules) {
    // Channels run three to a row, with one gap: 22 is followed by an empty third column, and 23
    // starts row 8. Channel 49 is 26 places after 23, and 26 = 8 * 3 + 2 gives column 2, row 8 + 8
    // = 16. Channel 50 starts again at the top of the second tab.
    const struct {
        int channel;
        int column;
        int row;
        int tab;  // 0 "Beacon #1", 1 "RAW"
    } cases[] = {
        {0, 0, 0, 0},  {2, 2, 0, 0},   {20, 2, 6, 0}, {21, 0, 7, 0},   {22, 1, 7, 0},
        {23, 0, 8, 0}, {49, 2, 16, 0}, {50, 0, 0, 1}, {100, 2, 16, 1},
    };
    for (const auto& c : cases) {
        const QString index = QStringLiteral("(%1)").arg(c.channel);
        QWidget* option = Find<QWidget>(QStringLiteral("Option1") + index);
        QWidget* text = Find<QWidget>(QStringLiteral("Text1") + index);
        QWidget* unit = Find<QWidget>(QStringLiteral("Label1") + index);
        // Channel 49 in column 2, row 16 stands at (8 + 464, 32 + 256) = (472, 288). Rows are 16
        // pixels apart and text boxes 19 high, so a box reaches three pixels into the next row.
        const QPoint cell(8 + 232 * c.column, 32 + 16 * c.row);
        EXPECT_EQ(InTabs(option), cell) << c.channel;
        EXPECT_EQ(InTabs(text), cell + QPoint(128, 0)) << c.channel;
        EXPECT_EQ(InTabs(unit), cell + QPoint(184, 0)) << c.channel;
        EXPECT_EQ(option->size(), QSize(121, 17));
        EXPECT_EQ(text->size(), QSize(49, 19));
        EXPECT_EQ(unit->size(), QSize(33, 17));
        // Both tabs use the same cells, channels 0 and 50 for example, so only the parent's name
        // tells the pages apart.
        EXPECT_EQ(option->parentWidget()->objectName(),
                  QString::fromLatin1(c.tab == 0 ? "Beacon #1" : "RAW"));
    }
}

TEST_F(Form1Test, MenusHaveTheirCaptionsAndNoShortcuts) {
    const struct {
        const char* name;
        const char* text;
        bool enabled;
    } items[] = {
        {"MnuOpenKISSFile", "Open KISS File", true},
        {"MnuOpenServerLog", "Open SatNOGS CSV", true},
        {"MenuFileExit", "Exit", true},
        {"WriteCSVFile", "Write CSV File", true},
        {"WriteTLMFile", "Write TLM File", true},
        {"MnuInfo", "Info", true},
    };
    for (const auto& item : items) {
        auto* action = window.findChild<QAction*>(QString::fromLatin1(item.name));
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), QString::fromLatin1(item.text));
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.name;
        EXPECT_TRUE(action->shortcut().isEmpty()) << item.name;
    }
    QStringList bar;
    // The titles are collected in bar order, so a menu that moved fails the comparison as well as
    // a missing one.
    for (QAction* action : window.menuBar()->actions()) {
        bar << action->text();
    }
    // The chart window's menu and the keys' help come beside them.
    EXPECT_EQ(bar, QStringList({"File", "TLM File", "Chart", "Info", "Help"}));
}

TEST_F(Form1Test, ClickingAChannelSelectsHighlightsAndCharts) {
    AddRecords(25);
    auto* chart = Find<ChannelChartView>("MSChart1");
    // Another channel is selected first, so that the second click has a highlight and a checked
    // button to take back.
    QTest::mouseClick(Find<QRadioButton>("Option1(12)"), Qt::LeftButton);
    QTest::mouseClick(Find<QRadioButton>("Option1(5)"), Qt::LeftButton);

    EXPECT_EQ(store.CurrentChannel, 5);
    EXPECT_EQ(Find<QGroupBox>("Frame1")->title(), QStringLiteral("Depl Antenna"));
    EXPECT_EQ(Find<QLineEdit>("Text1(5)")->palette().color(QPalette::Base), QColor(255, 255, 192));
    EXPECT_EQ(Find<QLineEdit>("Text1(12)")->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_TRUE(Find<QRadioButton>("Option1(5)")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("Option1(12)")->isChecked());
    // Selecting a channel does not move the navigator, and decoding through AddRecords leaves it
    // at record 1.
    EXPECT_EQ(Find<QLineEdit>("Text2")->text(), QStringLiteral("#1 / 25"));
    EXPECT_EQ(chart->Shown().legend, QStringLiteral("Depl Antenna"));
    EXPECT_EQ(chart->Shown().values.size(), 25u);

    QTest::mouseClick(Find<QRadioButton>("Option1(13)"), Qt::LeftButton);
    // A channel with a unit gets it in brackets after its caption; channel 5 above has none.
    EXPECT_EQ(Find<QGroupBox>("Frame1")->title(), QStringLiteral("TRXVU TX Volt (V)"));
}

TEST_F(Form1Test, ShiftPressedSinceTheLastSelectionKeepsTheChart) {
    AddRecords(3);
    auto* chart = Find<ChannelChartView>("MSChart1");
    // Gives the chart a known channel, so the next click has something to keep.
    QTest::mouseClick(Find<QRadioButton>("Option1(1)"), Qt::LeftButton);
    ASSERT_EQ(chart->Shown().legend, QStringLiteral("Last Reset Reason"));

    // The key press itself has to reach the window: the modifier carried by a click is not enough
    // to keep the chart, as the third click shows.
    QTest::keyPress(&window, Qt::Key_Shift);
    QTest::mouseClick(Find<QRadioButton>("Option1(2)"), Qt::LeftButton, Qt::ShiftModifier);
    // Shift holds back only the chart; current channel and frame title still follow the click.
    EXPECT_EQ(store.CurrentChannel, 2);
    EXPECT_EQ(Find<QGroupBox>("Frame1")->title(), QStringLiteral("Reset Order"));
    EXPECT_EQ(chart->Shown().legend, QStringLiteral("Last Reset Reason"));  // kept

    // Still held from before: this time the chart follows.
    QTest::mouseClick(Find<QRadioButton>("Option1(3)"), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(chart->Shown().legend, QStringLiteral("NB Reset"));
    QTest::keyRelease(&window, Qt::Key_Shift);
}

TEST_F(Form1Test, NavigatorStaysWithinTheRecordsAndShowsTheChosenOne) {
    auto* navigator = Find<QScrollBar>("HScroll1");
    // The range starts at 1 and is never empty, so without records the bar stands at 1 of 1.
    EXPECT_EQ(navigator->minimum(), 1);
    EXPECT_EQ(navigator->maximum(), 1);
    // The window's own maximum and the bar's are read separately because they can differ until the
    // event loop turns.
    EXPECT_EQ(window.HScroll1Max(), 1);
    EXPECT_EQ(navigator->value(), 1);

    AddRecords(25);
    EXPECT_EQ(navigator->maximum(), 25);
    navigator->setValue(3);
    EXPECT_EQ(Find<QLineEdit>("Text2")->text(), QStringLiteral("#3 / 25"));
    EXPECT_EQ(Find<QLabel>("Label4")->text(),
              QStringLiteral("RX Timestamp: ") + store.Slot(3).RxTime);
    // A value beyond the end is cut to the maximum of 25.
    navigator->setValue(40);
    EXPECT_EQ(navigator->value(), 25);

    // A lower maximum reaches the bar at once and pulls the value down with it, here from 25 to 2.
    window.SetNavigatorMax(2);  // a new import counts again from 1
    EXPECT_EQ(navigator->value(), 2);
    // Zero records still leave the range 1 to 1.
    window.SetNavigatorMax(0);
    EXPECT_EQ(navigator->maximum(), 1);
    window.SetNavigatorMax(70000);
    // A higher maximum counts at once and reaches the bar with the next
    // turn of the event loop, or before the bar is used.
    EXPECT_EQ(window.HScroll1Max(), kRecordCapacity);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->maximum(), kRecordCapacity);
    // 30 is below the current maximum and applies at once; 40 is above 30 and waits, so the bar
    // still reads 30.
    window.SetNavigatorMax(30);
    window.SetNavigatorMax(40);
    EXPECT_EQ(navigator->maximum(), 30);
    // The key counts as use of the bar: the waiting 40 is applied before End moves the value,
    // which would otherwise stop at 30.
    QTest::keyClick(navigator, Qt::Key_End);
    EXPECT_EQ(navigator->value(), 40);
}

TEST_F(Form1Test, CheckBoxSwitchesBetweenBarsAndLine) {
    AddRecords(5);
    auto* chart = Find<ChannelChartView>("MSChart1");
    QTest::mouseClick(Find<QRadioButton>("Option1(30)"), Qt::LeftButton);
    EXPECT_TRUE(chart->Shown().bars);
    QTest::mouseClick(Find<QCheckBox>("Check1"), Qt::LeftButton);
    EXPECT_FALSE(chart->Shown().bars);
    // The channel stays the same, so only the way of drawing has changed.
    EXPECT_EQ(chart->Shown().legend, QStringLiteral("Coil X Curr"));
    QTest::mouseClick(Find<QCheckBox>("Check1"), Qt::LeftButton);
    EXPECT_TRUE(chart->Shown().bars);
}

TEST_F(Form1Test, DebugLinesReachThePaneInTheirOrder) {
    // Frames are kept as bytes until the pane is read: their digits, a hex
    // text as its source wrote it, and plain lines must come out in order.
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    window.AppendDebugLine(QStringLiteral("records from SatNOGS: 2"));
    // With no source text given, the digits are made from the bytes, in upper case and without
    // separators.
    window.AppendDebugFrame(QStringLiteral("2021-02-03 10:00:00.000 UTC"), bytes, {});
    // The source text wins over the bytes: it keeps its lower case and its bar, although the same
    // four bytes are passed.
    window.AppendDebugFrame(QStringLiteral("2021-02-03 10:00:30.000 UTC"), bytes, "0f|a5");
    // An empty line is still a line and adds its own newline.
    window.AppendDebugLine(QString());
    EXPECT_EQ(window.DebugText(), QStringLiteral("records from SatNOGS: 2\n"
                                                 "2021-02-03 10:00:00.000 UTC | 000FA5FF\n"
                                                 "2021-02-03 10:00:30.000 UTC | 0f|a5\n"
                                                 "\n"));
    // Frames of an import: one line each, their bytes in upper-case digits.
    window.ClearDebugPane();
    AddRecords(2);
    QString expected;
    for (int i = 0; i < 2; ++i) {
        // AddRecords numbers its beacons from 0 too, so the expected text can be rebuilt from the
        // same generator.
        const auto frame = testing::PatternBeacon(i);
        expected += QStringLiteral("2021-02-03 10:0%1:00.000 UTC | ").arg(i) +
                    QString::fromLatin1(
                        QByteArray(reinterpret_cast<const char*>(frame.data()), 239).toHex().toUpper()) +
                    u'\n';
    }
    EXPECT_EQ(window.DebugText(), expected);
    window.ClearDebugPane();
    EXPECT_TRUE(window.DebugText().isEmpty());
}

TEST_F(Form1Test, TcpClientWithoutServerShowsTheErrorAndItsReason) {
    auto* check5 = Find<QCheckBox>("Check5");
    // Nothing is waited for, so the error has to be on show by the time the click returns.
    QTest::mouseClick(check5, Qt::LeftButton);
    EXPECT_TRUE(check5->isChecked());
    EXPECT_EQ(Find<QLabel>("Label2")->text(), QStringLiteral("Error"));
    EXPECT_EQ(Find<QWidget>("Shape10")->palette().color(QPalette::Window), QColor(255, 0, 0));
    // The wording of the reason depends on the system, so only its presence is checked.
    EXPECT_FALSE(Find<QLineEdit>("Text4")->text().isEmpty());

    QTest::mouseClick(check5, Qt::LeftButton);
    EXPECT_EQ(Find<QLabel>("Label2")->text(), QStringLiteral("Closed"));
    EXPECT_EQ(Find<QWidget>("Shape10")->palette().color(QPalette::Window), QColor(192, 192, 192));
}

TEST_F(Form1Test, TcpClientReceivesBeaconsAndShowsTheNewest) {
    QTcpServer server;
    // No port is named, so the system picks a free one, which the settings then take over.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The window already exists here, so it has to read host and port when the box is clicked.
    settings.RemoteHost = QStringLiteral("LOCALHOST");
    settings.RemotePort = server.serverPort();
    QTemporaryDir logs;
    // Keeps the log of the received bytes in a folder that goes away with the test.
    window.SetLiveLogFolder(logs.path());

    QTest::mouseClick(Find<QCheckBox>("Check5"), Qt::LeftButton);
    // Client and server share this thread, so waiting must run the event loop, which the QTRY
    // macros do.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
    QTcpSocket* peer = server.nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>("Label2")->text(), QStringLiteral("Connected"), 5000);
    EXPECT_EQ(Find<QWidget>("Shape10")->palette().color(QPalette::Window), QColor(0, 255, 0));

    // Both frames go out in one write and may arrive in one read, so the receiver has to split
    // them itself.
    peer->write(testing::KissDataFrame(testing::PatternBeacon(1)) +
                testing::KissDataFrame(testing::PatternBeacon(2)));
    QTRY_COMPARE_WITH_TIMEOUT(store.RecordCount, 2, 5000);
    // Live reception moves the navigator to the newest record, unlike decoding through AddRecords.
    EXPECT_EQ(Find<QScrollBar>("HScroll1")->value(), 2);
    EXPECT_EQ(Find<QLineEdit>("Text2")->text(), QStringLiteral("#2 / 2"));
    EXPECT_TRUE(
        Find<QLineEdit>("Text4")->text().contains(QStringLiteral(" bytes has been added to ")));
}

}  // namespace
}  // namespace orventa
