// The chart window: records at their reception times on a UTC axis, the
// line broken between passes, a value axis per unit, the channel list that
// a typed text filters, six channels at most, the view kept while records
// come, the figures of the range in view, limits, export, and a click on a
// point showing that record in the main window.

#include "ui/chart_window.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>

#include "archive/telemetry_archive.h"
#include "support/frames.h"
#include "ui/form1_fixture.h"

namespace orventa {
namespace {

// 2026-06-21 10:00:00 UTC in seconds since 1970 (calendar.timegm).
constexpr double k10h = 1782036000;

class ChartWindowTest : public Form1Test {
  protected:
    // Records at the given seconds after 10:00, channel 13 (TRXVU TX Volt,
    // V) holding 7 + n / 10 and channel 16 (RX Current, mA) 60 + n.
    void Records(std::initializer_list<int> seconds) {
        int n = 0;
        for (const int s : seconds) {
            ++n;
            store.Slot(n).RxTime = QStringLiteral("2026-06-21 10:%1:%2.000 UTC")
                                       .arg(s / 60, 2, 10, QLatin1Char('0'))
                                       .arg(s % 60, 2, 10, QLatin1Char('0'));
            store.Slot(n).Values[13] = 7.0 + n / 10.0;
            store.Slot(n).Values[16] = 60.0 + n;
        }
        store.RecordCount = n;
    }
    // The keys and values a graph draws, NaN where the line breaks.
    static std::vector<std::pair<double, double>> Drawn(const QCPGraph* graph) {
        std::vector<std::pair<double, double>> points;
        for (const QCPGraphData& d : *graph->data()) {
            points.emplace_back(d.key, d.value);
        }
        return points;
    }
};

TEST_F(ChartWindowTest, RecordsStandAtTheirTimesAndPassesStandApart) {
    Records({0, 10, 20, 30, 1800, 1810});  // a second pass half an hour later
    ChartWindow charts(store);
    charts.resize(1000, 600);
    ASSERT_TRUE(charts.AddChannel(13));
    QCPGraph* graph = charts.Plot()->graph(0);
    const auto drawn = Drawn(graph);
    ASSERT_EQ(drawn.size(), 7u);  // six records and the break
    const double keys[] = {k10h, k10h + 10, k10h + 20, k10h + 30, k10h + 1800 - 1e-3,
                           k10h + 1800, k10h + 1810};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(drawn[i].first, keys[i], 1e-6) << i;
    }
    EXPECT_TRUE(std::isnan(drawn[4].second));
    EXPECT_DOUBLE_EQ(drawn[5].second, 7.5);
    EXPECT_EQ(graph->name(), QStringLiteral("TRXVU TX Volt [V]"));
    EXPECT_EQ(graph->valueAxis()->label(), QStringLiteral("V"));
    // The whole time of the records in view, and the figures of it.
    EXPECT_LE(charts.Plot()->xAxis->range().lower, k10h);
    EXPECT_GE(charts.Plot()->xAxis->range().upper, k10h + 1810);
    EXPECT_EQ(charts.StatsText(),
              QStringLiteral("TRXVU TX Volt: min 7.1 V, max 7.6 V, mean 7.35 V (6 records in view)"));
}

// Within a day the axis' name gives its date; a view across midnight has a
// date under each time.
TEST_F(ChartWindowTest, DatesStandOnTheAxisWhereverTheViewCrossesMidnight) {
    Records({0, 10, 20});
    ChartWindow charts(store);
    ASSERT_TRUE(charts.AddChannel(13));
    const auto ticker =
        charts.Plot()->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    ASSERT_TRUE(ticker);
    EXPECT_EQ(charts.Plot()->xAxis->label(), QStringLiteral("UTC, 2026-06-21"));
    EXPECT_EQ(ticker->dateTimeFormat(), QStringLiteral("HH:mm:ss"));
    charts.SetTimeRange(k10h - 11 * 3600, k10h);  // from 23:00 the day before
    EXPECT_EQ(charts.Plot()->xAxis->label(), QStringLiteral("UTC"));
    EXPECT_EQ(ticker->dateTimeFormat(), QStringLiteral("yyyy-MM-dd\nHH:mm"));
}

TEST_F(ChartWindowTest, ChannelsOfOtherUnitsGetTheirOwnAxesAndSixAtMost) {
    Records({0, 10, 20});
    ChartWindow charts(store);
    ASSERT_TRUE(charts.AddChannel(13));  // V
    ASSERT_TRUE(charts.AddChannel(16));  // mA
    ASSERT_TRUE(charts.AddChannel(22));  // V again: TRXVU RX Volt
    EXPECT_FALSE(charts.AddChannel(13));  // there already
    QCustomPlot* plot = charts.Plot();
    ASSERT_EQ(plot->graphCount(), 3);  // a line each, no limits
    EXPECT_EQ(plot->graph(0)->valueAxis(), plot->graph(2)->valueAxis());  // both in V
    EXPECT_NE(plot->graph(0)->valueAxis(), plot->graph(1)->valueAxis());
    EXPECT_EQ(plot->graph(1)->valueAxis()->label(), QStringLiteral("mA"));
    for (const int channel : {40, 41, 42}) {
        EXPECT_TRUE(charts.AddChannel(channel));
    }
    EXPECT_FALSE(charts.AddChannel(43));  // a seventh
    EXPECT_EQ(charts.Channels(), QList<int>({13, 16, 22, 40, 41, 42}));
    charts.RemoveChannel(16);
    EXPECT_EQ(charts.Channels(), QList<int>({13, 22, 40, 41, 42}));
}

TEST_F(ChartWindowTest, TypedTextFindsTheChannelsAndTickingOneDrawsIt) {
    Records({0, 10});
    ChartWindow charts(store);
    auto* search = charts.findChild<QLineEdit*>(QStringLiteral("ChannelSearch"));
    auto* list = charts.findChild<QListWidget*>(QStringLiteral("ChannelList"));
    ASSERT_NE(search, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 101);
    search->setText(QStringLiteral("lo temp"));
    QStringList found;
    for (int i = 0; i < list->count(); ++i) {
        found << list->item(i)->text();
    }
    EXPECT_EQ(found, QStringList({"20  LO Temp [C]", "29  LO Temp [C]"}));
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(charts.Channels(), QList<int>({28}));
}

// New records keep a view zoomed into a stretch, and move one whose right
// edge stands on the newest.
TEST_F(ChartWindowTest, NewRecordsKeepTheViewOrMoveItFromTheNewestEdge) {
    Records({0, 10, 20, 30, 40});
    ChartWindow charts(store);
    ASSERT_TRUE(charts.AddChannel(13));
    QCPAxis* time = charts.Plot()->xAxis;
    time->setRange(k10h + 5, k10h + 25);
    Records({0, 10, 20, 30, 40, 50});
    charts.Refresh();
    EXPECT_EQ(time->range(), QCPRange(k10h + 5, k10h + 25));
    time->setRange(k10h + 31, k10h + 51);  // the right edge at the newest
    Records({0, 10, 20, 30, 40, 50, 60});
    charts.Refresh();
    EXPECT_EQ(time->range(), QCPRange(k10h + 41, k10h + 61));
    EXPECT_EQ(charts.StatsText(),
              QStringLiteral("TRXVU TX Volt: min 7.6 V, max 7.7 V, mean 7.65 V (2 records in view)"));
}

TEST_F(ChartWindowTest, KeysMoveAndZoomTheTime) {
    Records({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
    ChartWindow charts(store);
    ASSERT_TRUE(charts.AddChannel(13));
    QCPAxis* time = charts.Plot()->xAxis;
    time->setRange(k10h + 20, k10h + 60);
    const auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&charts, &event);
    };
    press(Qt::Key_Right);
    EXPECT_EQ(time->range(), QCPRange(k10h + 24, k10h + 64));
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(time->range(), QCPRange(k10h + 16, k10h + 56));
    press(Qt::Key_Plus);
    EXPECT_EQ(time->range(), QCPRange(k10h + 26, k10h + 46));
    press(Qt::Key_Minus);
    EXPECT_EQ(time->range(), QCPRange(k10h + 16, k10h + 56));
    press(Qt::Key_End);  // one second beyond the newest record
    EXPECT_EQ(time->range(), QCPRange(k10h + 61, k10h + 101));
    press(Qt::Key_Home);
    EXPECT_EQ(time->range(), QCPRange(k10h - 1, k10h + 101));
}

// Limits are drawn as lines; the points beyond them are marked.
TEST_F(ChartWindowTest, LimitsAreLinesAndThePointsBeyondThemMarked) {
    Records({0, 10, 20, 30});  // 7.1 … 7.4 V
    store.Limits.Set(13, ChannelLimit{std::nullopt, 7.15, 7.35, 7.45});
    ChartWindow charts(store);
    ASSERT_TRUE(charts.AddChannel(13));
    EXPECT_EQ(charts.Plot()->itemCount(), 3);  // three limits given
    const auto beyond = Drawn(charts.Plot()->graph(1));
    ASSERT_EQ(beyond.size(), 2u);
    EXPECT_DOUBLE_EQ(beyond[0].second, 7.1);
    EXPECT_DOUBLE_EQ(beyond[1].second, 7.4);
    // The crossings in view, by time; a click on one shows its record.
    EXPECT_EQ(charts.CrossingTexts(),
              QStringList({"2026-06-21 10:00:00.000 UTC  #1  TRXVU TX Volt 7.1 V: below the low "
                           "warning limit 7.15",
                           "2026-06-21 10:00:30.000 UTC  #4  TRXVU TX Volt 7.4 V: above the high "
                           "warning limit 7.35"}));
    auto* list = charts.findChild<QListWidget*>(QStringLiteral("LimitCrossings"));
    ASSERT_NE(list, nullptr);
    int chosen = 0;
    QObject::connect(&charts, &ChartWindow::recordChosen, [&](int record) { chosen = record; });
    emit list->itemClicked(list->item(1));
    EXPECT_EQ(chosen, 4);
    charts.Plot()->xAxis->setRange(k10h + 5, k10h + 25);  // none in view
    EXPECT_EQ(charts.CrossingTexts(), QStringList());
}

TEST_F(ChartWindowTest, ExportsPngAndPdfWholeOrSaysWhyNot) {
    Records({0, 10, 20});
    ChartWindow charts(store);
    charts.resize(800, 500);
    ASSERT_TRUE(charts.AddChannel(13));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    EXPECT_EQ(charts.Export(png), QString());
    EXPECT_EQ(charts.Export(pdf), QString());
    QFile pngFile(png);
    ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(pngFile.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdfFile.read(5), QByteArray("%PDF-"));
    // An SVG drawing that parses, with the chart's size.
    const QString svg = dir.filePath(QStringLiteral("chart.svg"));
    EXPECT_EQ(charts.Export(svg), QString());
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svgFile);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    EXPECT_EQ(xml.attributes().value(QStringLiteral("viewBox")),
              QStringLiteral("0 0 %1 %2").arg(charts.Plot()->width()).arg(charts.Plot()->height()));
    while (!xml.atEnd()) {
        xml.readNext();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(charts.Export(dir.filePath(QStringLiteral("chart.gif"))).contains(".svg and .pdf"));
    EXPECT_TRUE(charts.Export(dir.filePath(QStringLiteral("none/chart.png")))
                    .contains(QStringLiteral("could not be written")));
}

// The point under the pointer is named; a click on it shows its record in
// the main window's grid.
TEST_F(ChartWindowTest, PointerNamesThePointAndAClickShowsItsRecord) {
    AddRecords(5);  // 10:00 … 10:04, a minute apart
    window.OpenChartWindow();
    ChartWindow* charts = window.Charts();
    ASSERT_NE(charts, nullptr);
    charts->resize(1000, 600);
    charts->Plot()->replot();
    const int channel = store.CurrentChannel;
    QCPGraph* graph = charts->Plot()->graph(0);
    const double key = graph->data()->at(2)->key;
    const double value = graph->data()->at(2)->value;
    const QPoint at(static_cast<int>(std::lround(charts->Plot()->xAxis->coordToPixel(key))),
                    static_cast<int>(std::lround(graph->valueAxis()->coordToPixel(value))));
    EXPECT_EQ(charts->RecordNear(at), 3);
    EXPECT_TRUE(charts->PointText(at).startsWith(QStringLiteral("#3  2021-02-03 10:02:00.000 UTC\n")))
        << charts->PointText(at).toStdString();
    EXPECT_EQ(charts->Channels(), QList<int>({channel}));

    emit charts->recordChosen(3);
    EXPECT_EQ(Find<QScrollBar>("HScroll1")->value(), 3);
    EXPECT_EQ(Find<QLabel>("Label4")->text(), QStringLiteral("RX Timestamp: ") + store.Slot(3).RxTime);
}

// The values in view as CSV: orventa-decode's rows of those records, with
// only the channels shown, in the order they were ticked.
TEST_F(ChartWindowTest, ValuesInViewAreSavedAsTheCsvOfThoseRecordsAndChannels) {
    Records({0, 10, 20, 30});
    ChartWindow charts(store);
    charts.resize(1000, 600);
    ASSERT_TRUE(charts.AddChannel(16));
    ASSERT_TRUE(charts.AddChannel(13));
    charts.SetTimeRange(k10h + 5, k10h + 20);  // records 2 and 3
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("view.csv"));
    EXPECT_EQ(charts.ExportCsv(path), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("record,rx_time,16 RX Current [mA],13 TRXVU TX Volt [V]\n"
                                         "2,2026-06-21 10:00:10.000 UTC,62,7.2\n"
                                         "3,2026-06-21 10:00:20.000 UTC,63,7.3\n"));
    EXPECT_TRUE(charts.ExportCsv(dir.filePath(QStringLiteral("none/view.csv")))
                    .contains(QStringLiteral("could not be written")));
    charts.RemoveChannel(16);
    charts.RemoveChannel(13);
    EXPECT_TRUE(charts.ExportCsv(path).startsWith(QStringLiteral("Tick a channel")));
}

// A drag with Shift held zooms the time into the box drawn; without it the
// drag moves the time.
TEST_F(ChartWindowTest, ShiftDragZoomsIntoTheBox) {
    Records({0, 10, 20, 30, 40, 50, 60});
    ChartWindow charts(store);
    charts.resize(1000, 600);
    charts.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&charts));
    ASSERT_TRUE(charts.AddChannel(13));
    QCustomPlot* plot = charts.Plot();
    charts.SetTimeRange(k10h, k10h + 60);
    const int y = plot->axisRect()->center().y();
    const int from = static_cast<int>(plot->xAxis->coordToPixel(k10h + 10));
    const int to = static_cast<int>(plot->xAxis->coordToPixel(k10h + 30));
    QTest::mousePress(plot, Qt::LeftButton, Qt::ShiftModifier, QPoint(from, y - 40));
    QTest::mouseMove(plot, QPoint((from + to) / 2, y));
    QTest::mouseMove(plot, QPoint(to, y + 40));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::ShiftModifier, QPoint(to, y + 40));
    EXPECT_NEAR(plot->xAxis->range().lower, k10h + 10, 0.2);
    EXPECT_NEAR(plot->xAxis->range().upper, k10h + 30, 0.2);
}

// The archive over any range: ten days of passes as hours, each hour's mean
// in the band of its lowest and highest values; zoomed into a pass, its
// beacons.
TEST_F(ChartWindowTest, TheArchiveShowsHoursOverDaysAndBeaconsOfAPass) {
    QTemporaryDir dir;
    ArchiveTarget target;
    target.path = dir.filePath(QStringLiteral("archive.sqlite"));
    {
        // A pass of three beacons a minute apart at 10:00 of ten days.
        QList<ArchiveFrame> frames;
        for (int day = 0; day < 10; ++day) {
            for (int minute = 0; minute < 3; ++minute) {
                frames.append({testing::ToBytes(testing::PatternBeacon(day * 3 + minute)),
                               QStringLiteral("2026-06-%1 10:0%2:00.000").arg(21 + day).arg(minute),
                               false, QStringLiteral("kiss"), QString(), false});
            }
        }
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(target.path), QString());
        ASSERT_EQ(archive.AddFrames(frames), 30) << archive.Error().toStdString();
    }
    Records({0, 10});
    ChartWindow charts(store);
    charts.resize(1000, 600);
    ASSERT_TRUE(charts.AddChannel(13));

    // Off, or not to be opened: said, and the records stay.
    EXPECT_FALSE(charts.ShowArchive(true));
    EXPECT_EQ(charts.Note(), QStringLiteral("The archive is off (ARCHIVE=off in conf.ini)"));
    ArchiveTarget missing;
    missing.path = dir.filePath(QStringLiteral("none/archive.sqlite"));
    charts.UseArchive(missing);
    EXPECT_FALSE(charts.ShowArchive(true));
    EXPECT_TRUE(charts.Note().startsWith(QStringLiteral("The archive cannot be opened: ")));
    EXPECT_FALSE(charts.ShowsArchive());
    EXPECT_EQ(Drawn(charts.Plot()->graph(0)).size(), 2u);

    charts.UseArchive(target);
    ASSERT_TRUE(charts.ShowArchive(true)) << charts.Note().toStdString();
    EXPECT_TRUE(charts.ShowsHours());
    // The band of the hours, and the mean's line in the legend.
    ASSERT_EQ(charts.Plot()->plottableCount(), 2);
    ASSERT_EQ(charts.Plot()->graphCount(), 1);
    const QCPGraph* mean = charts.Plot()->graph(0);
    EXPECT_EQ(mean->name(), QStringLiteral("TRXVU TX Volt [V]"));
    const auto hours = Drawn(mean);
    // An hour a day, in the middle of its hour: as usual an interval as
    // any, so the line goes on.
    ASSERT_EQ(hours.size(), 10u);
    for (std::size_t day = 0; day < 10; ++day) {
        EXPECT_DOUBLE_EQ(hours[day].first, k10h + 86400.0 * day + 1800) << day;
    }
    EXPECT_TRUE(charts.StatsText().endsWith(QStringLiteral("(30 beacons in view, from hourly figures)")))
        << charts.StatsText().toStdString();
    // The band reaches from each hour's lowest to its highest value.
    const auto* band = qobject_cast<QCPAbstractPlottable*>(charts.Plot()->plottable(0));
    ASSERT_NE(band, nullptr);
    bool found = false;
    const QCPRange values = band->getValueRange(found);
    ASSERT_TRUE(found);
    for (const auto& [key, value] : hours) {
        EXPECT_LE(values.lower, value);
        EXPECT_GE(values.upper, value);
    }
    const double pass = k10h + 3 * 86400.0;
    charts.SetTimeRange(pass - 600, pass + 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !charts.ShowsHours(); }, 2000));
    ASSERT_EQ(charts.Plot()->graphCount(), 1);
    const auto beacons = Drawn(charts.Plot()->graph(0));
    ASSERT_EQ(beacons.size(), 3u);
    EXPECT_DOUBLE_EQ(beacons[0].first, pass);
    EXPECT_DOUBLE_EQ(beacons[1].first, pass + 60);
    EXPECT_DOUBLE_EQ(beacons[2].first, pass + 120);
    EXPECT_TRUE(charts.StatsText().endsWith(QStringLiteral("(3 beacons in view)")));
    EXPECT_TRUE(charts.PointText(QPoint(static_cast<int>(charts.Plot()->xAxis->coordToPixel(pass)),
                                        static_cast<int>(charts.Plot()->graph(0)->valueAxis()->coordToPixel(
                                            beacons[0].second))))
                    .startsWith(QStringLiteral("2026-06-24 10:00:00.000 UTC\n")));

    // A new beacon: a view at the newest follows it, as wide as it was.
    charts.SetTimeRange(k10h + 9 * 86400.0 - 600, k10h + 9 * 86400.0 + 121);
    {
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(target.path), QString());
        ASSERT_EQ(archive.AddFrames({{testing::ToBytes(testing::PatternBeacon(99)),
                                      QStringLiteral("2026-06-30 10:05:00.000"), false,
                                      QStringLiteral("live"), QString(), false}}),
                  1);
    }
    charts.Refresh();
    const double newest = k10h + 9 * 86400.0 + 300;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return charts.Plot()->xAxis->range().upper >= newest; }, 2000));
    EXPECT_NEAR(charts.Plot()->xAxis->range().size(), 721, 1e-6);
    EXPECT_EQ(Drawn(charts.Plot()->graph(0)).size(), 4u);

    // Back to the records of the main window.
    EXPECT_TRUE(charts.ShowArchive(false));
    EXPECT_EQ(Drawn(charts.Plot()->graph(0)).size(), 2u);
}

}  // namespace
}  // namespace orventa
