/*
 * Feeds synthetic record series to a ChannelChartView and checks the result from outside: the
 * plotted data, tick labels, axis ranges, hover texts, emitted clicks and, for dense bars, the
 * painted pixels. MakeChart builds the input, while Points and Ticks turn the view's QCustomPlot
 * containers into plain vectors that can be compared. Record r stands at key r on the x axis, so a
 * whole chart of n records spans 0.5 to n + 0.5. Tests set the widget's size before they work with
 * pixels, since label spacing and pointer positions both depend on it.
 */
#include "ui/channel_chart_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QTime>
#include <QTest>
#include <QToolTip>
#include <cmath>

namespace orventa {
namespace {

using ::testing::ElementsAreArray;

// n records one second apart from 12:00:00, record r holding r * 0.5 - 3.
ChartData MakeChart(int n, int spacing, bool bars, const QString& legend = "Temperature") {
    // Values climb by 0.5 per record, from -2.5 at record 1 through 0 at record 6, so a chart of
    // seven or more has bars on both sides of zero. The times stay within one day for every size
    // used here: record 10000 falls on 14:46:39.
    ChartData chart;
    chart.legend = legend;
    chart.bars = bars;
    // A spacing of 0 leaves the choice of labels to the view; any other number k asks for a label
    // at every k-th record.
    chart.labelSpacing = spacing;
    for (int r = 1; r <= n; ++r) {
        chart.values.push_back(r * 0.5 - 3);
        chart.rxTimes.push_back(QStringLiteral("2026-06-21 ") +
                                QTime(12, 0).addSecs(r - 1).toString("HH:mm:ss") +
                                QStringLiteral(".250 UTC"));
    }
    return chart;
}

// The keys and values a series holds, in key order. Bars and lines keep their data in different
// container types, hence the two casts. A null pointer or another kind of plottable gives an empty
// list, so a test that expects no points should also check that a series exists.
std::vector<std::pair<double, double>> Points(const QCPAbstractPlottable* series) {
    std::vector<std::pair<double, double>> points;
    if (const auto* bars = qobject_cast<const QCPBars*>(series)) {
        for (const QCPBarsData& d : *bars->data()) {
            points.emplace_back(d.key, d.value);
        }
    } else if (const auto* graph = qobject_cast<const QCPGraph*>(series)) {
        for (const QCPGraphData& d : *graph->data()) {
            points.emplace_back(d.key, d.value);
        }
    }
    return points;
}

// Every label the ticker holds, in rising key order as QMap iterates, whether or not its key lies
// in the visible range. The first entry is therefore the leftmost label.
std::vector<std::pair<double, QString>> Ticks(const ChannelChartView& view) {
    std::vector<std::pair<double, QString>> ticks;
    const QMap<double, QString>& map = view.CategoryTicker().ticks();
    for (auto it = map.begin(); it != map.end(); ++it) {
        ticks.emplace_back(it.key(), it.value());
    }
    return ticks;
}

struct ShownCase {
    int rows;
    int spacing;
    bool bars;
};

class ChartShown : public ::testing::TestWithParam<ShownCase> {};

// Runs once for each case below. With 101 records and spacing 2 the labels stand at 1, 3, ... 101,
// which makes 51; with 10000 and spacing 200 they stand at 1, 201, ... 9801, which makes 50.
TEST_P(ChartShown, DrawsOneSeriesWithTheValuesLegendAndEveryKthLabel) {
    const auto [rows, spacing, bars] = GetParam();
    const ChartData chart = MakeChart(rows, spacing, bars);
    ChannelChartView view;
    view.resize(681, 305);
    view.ShowChart(chart);

    ASSERT_EQ(view.plottableCount(), 1);
    EXPECT_EQ(view.Series(), view.plottable(0));
    EXPECT_EQ(qobject_cast<QCPBars*>(view.Series()) != nullptr, bars);
    EXPECT_EQ(qobject_cast<QCPGraph*>(view.Series()) != nullptr, !bars);

    std::vector<std::pair<double, double>> points;
    for (int r = 1; r <= rows; ++r) {
        points.emplace_back(r, chart.values[r - 1]);
    }
    EXPECT_THAT(Points(view.Series()), ElementsAreArray(points));

    std::vector<std::pair<double, QString>> ticks;
    // The cases must give a spacing above zero: with the open spacing 0 this loop would never end.
    for (int r = 1; r <= rows; r += spacing) {
        ticks.emplace_back(r, QTime(12, 0).addSecs(r - 1).toString("HH:mm:ss"));
    }
    EXPECT_THAT(Ticks(view), ElementsAreArray(ticks));

    EXPECT_TRUE(view.legend->visible());
    ASSERT_EQ(view.legend->itemCount(), 1);
    EXPECT_EQ(view.legend->itemWithPlottable(view.Series()) != nullptr, true);
    EXPECT_EQ(view.Series()->name(), "Temperature");

    // Half a record of room at each end keeps the first and last bars whole. Halves are exact in a
    // double, so the ranges can be compared for equality.
    EXPECT_EQ(view.xAxis->range(), QCPRange(0.5, rows + 0.5));
    const QCPRange values = view.yAxis->range();
    // The values only rise, so the first is the lowest and the last the highest; the axis must
    // leave room beyond both.
    EXPECT_LT(values.lower, chart.values.front());
    EXPECT_GT(values.upper, chart.values.back());
}

INSTANTIATE_TEST_SUITE_P(Spacings, ChartShown,
                         ::testing::Values(ShownCase{101, 2, true}, ShownCase{101, 2, false},
                                           ShownCase{10000, 200, true},
                                           ShownCase{10000, 200, false}, ShownCase{7, 1, true},
                                           ShownCase{250, 5, false}));

TEST(ChannelChartView, StartsAsAnEmptyPlot) {
    ChannelChartView view;
    EXPECT_EQ(view.plottableCount(), 0);
    EXPECT_EQ(view.Series(), nullptr);
    EXPECT_FALSE(view.legend->visible());
    EXPECT_TRUE(view.xAxis->visible());
    EXPECT_TRUE(view.yAxis->visible());
}

TEST(ChannelChartView, EachChartReplacesTheSeriesOfTheLastOne) {
    ChannelChartView view;
    view.resize(681, 305);
    // Bars, line, bars: the kind changes in both directions. The record count grows from 30 to 35
    // to 40 and is part of the name, so a series left over from the chart before would show in the
    // count, the size or the name.
    const bool sequence[] = {true, false, true};
    int n = 30;
    for (const bool bars : sequence) {
        view.ShowChart(MakeChart(n, 0, bars, QString("Channel %1").arg(n)));
        ASSERT_EQ(view.plottableCount(), 1);
        // graphCount counts only QCPGraph series; bars appear in plottableCount alone.
        EXPECT_EQ(view.graphCount(), bars ? 0 : 1);
        EXPECT_EQ(qobject_cast<QCPBars*>(view.Series()) != nullptr, bars);
        EXPECT_EQ(Points(view.Series()).size(), static_cast<std::size_t>(n));
        ASSERT_EQ(view.legend->itemCount(), 1);
        EXPECT_EQ(view.Series()->name(), QString("Channel %1").arg(n));
        n += 5;
    }
}

TEST(ChannelChartView, EmptyChartShowsNoData) {
    ChannelChartView view;
    view.resize(681, 305);
    // Forty records come first, so that points or labels left behind by them would be noticed once
    // the empty chart replaces them.
    view.ShowChart(MakeChart(40, 0, true));
    for (const bool bars : {true, false}) {
        view.ShowChart(MakeChart(0, 0, bars));
        EXPECT_EQ(view.plottableCount(), 1);
        EXPECT_TRUE(Points(view.Series()).empty());
        EXPECT_TRUE(Ticks(view).empty());
        EXPECT_TRUE(view.PointText(view.axisRect()->center()).isEmpty());
        // Grabbing renders the widget, so this also runs the painting code with no records.
        EXPECT_FALSE(view.grab().isNull());
    }
}

TEST(ChannelChartView, NewChartResetsZoomAndDrag) {
    ChannelChartView view;
    view.resize(681, 305);
    view.ShowChart(MakeChart(500, 10, false));
    view.xAxis->setRange(120, 180);
    ASSERT_EQ(view.xAxis->range(), QCPRange(120, 180));

    // The same values as before but as bars: a change of kind alone is enough to drop the zoom.
    view.ShowChart(MakeChart(500, 10, true));
    EXPECT_EQ(view.xAxis->range(), QCPRange(0.5, 500.5));
    view.xAxis->setRange(120, 180);
    // Fewer records than before; a kept range of 120 to 180 would lie wholly beyond record 80.
    view.ShowChart(MakeChart(80, 0, true));
    EXPECT_EQ(view.xAxis->range(), QCPRange(0.5, 80.5));
}

// Live reception adds records behind those shown: a view zoomed into a
// stretch keeps it; one whose right edge stands on the newest record moves
// on with the new ones, as wide as it was; the whole chart stays whole. A
// chart of other records, another channel or the same records again shows
// the whole chart.
TEST(ChannelChartView, NewRecordsKeepTheZoomAndFollowOnlyFromTheNewestEdge) {
    struct Case {
        const char* name;
        QCPRange view;  // set before the next chart comes
        ChartData next;
        QCPRange expected;
    };
    // One record more than the chart shown first, but record 41 holds 18.5 instead of 17.5. The
    // longer chart is thus no continuation of the first, although its length alone would suggest
    // it.
    ChartData otherValues = MakeChart(101, 10, true);
    otherValues.values[40] += 1;
    // At the newest edge, three new records move 80.5 to 100.5 on to 83.5 to 103.5. The whole
    // chart also ends at the newest record, yet it must grow to 0.5 to 101.5 and not slide to 1.5
    // to 101.5.
    const Case cases[] = {
        {"zoomed into the middle", {20.5, 40.5}, MakeChart(101, 10, true), {20.5, 40.5}},
        {"at the newest", {80.5, 100.5}, MakeChart(103, 10, true), {83.5, 103.5}},
        {"whole", {0.5, 100.5}, MakeChart(101, 10, true), {0.5, 101.5}},
        {"other values", {20.5, 40.5}, otherValues, {0.5, 101.5}},
        {"another channel", {20.5, 40.5}, MakeChart(101, 10, true, "Voltage"), {0.5, 101.5}},
        {"a line instead of bars", {20.5, 40.5}, MakeChart(101, 10, false), {0.5, 101.5}},
        {"the same records again", {20.5, 40.5}, MakeChart(100, 10, true), {0.5, 100.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case, so that no zoom carries over from the one before.
        ChannelChartView view;
        view.resize(681, 305);
        view.ShowChart(MakeChart(100, 10, true));
        view.xAxis->setRange(c.view);
        view.ShowChart(c.next);
        EXPECT_DOUBLE_EQ(view.xAxis->range().lower, c.expected.lower);
        EXPECT_DOUBLE_EQ(view.xAxis->range().upper, c.expected.upper);
    }
}

TEST(ChannelChartView, DragAndZoomStayWithinTheRecords) {
    ChannelChartView view;
    view.resize(681, 305);
    view.ShowChart(MakeChart(500, 10, true));
    struct {
        // A range beyond an end is shifted back with its width kept: 450 to 560 is 110 wide and
        // becomes 390.5 to 500.5. One wider than the chart becomes the whole chart, and one
        // narrower than two records is widened to two from its lower edge.
        QCPRange asked, kept;
    } const cases[] = {
        {{-40, 60}, {0.5, 100.5}},
        {{450, 560}, {390.5, 500.5}},
        {{-100, 900}, {0.5, 500.5}},
        {{200, 200.5}, {200, 202}},
    };
    for (const auto& c : cases) {
        view.xAxis->setRange(c.asked);
        // Read straight after setRange with no event loop in between, so the correction has to
        // happen within that call.
        EXPECT_EQ(view.xAxis->range(), c.kept) << c.asked.lower << " " << c.asked.upper;
    }
}

TEST(ChannelChartView, ZoomedInTheLabelsAreSpacedForTheRecordsInView) {
    ChannelChartView view;
    view.resize(681, 305);
    view.ShowChart(MakeChart(10000, 200, true));
    // The ticker may hold labels outside the view, so only keys within the current range count.
    const auto ticksInView = [&] {
        std::vector<double> keys;
        for (const auto& [key, label] : Ticks(view)) {
            if (view.xAxis->range().contains(key)) {
                keys.push_back(key);
            }
        }
        return keys;
    };
    EXPECT_EQ(ticksInView().size(), 50u);  // the whole chart: every 200th record

    // 1000 records in view: every 20th (1000 / 50), from record 1 on.
    view.xAxis->setRange(2000.5, 3000.5);
    const std::vector<double> keys = ticksInView();
    ASSERT_EQ(keys.size(), 50u);
    // Labels every 20 records from record 1 have keys 1 + 20k; the first within 2000.5 to 3000.5
    // is k = 100, which is 2001.
    EXPECT_EQ(keys.front(), 2001);
    EXPECT_EQ(keys[1], 2021);

    // 60 records in view: the chart spaces them so that they do not overlap,
    // and there are still several.
    view.xAxis->setRange(5000.5, 5060.5);
    EXPECT_GE(ticksInView().size(), 5u);

    // Zoomed out again: the given spacing.
    view.xAxis->setRange(0.5, 10000.5);
    EXPECT_EQ(ticksInView().size(), 50u);
}

TEST(ChannelChartView, ChoosesLabelsThatDoNotOverlapWhenSpacingIsOpen) {
    ChannelChartView view;
    const QFontMetrics metrics(view.xAxis->tickLabelFont());
    // Measured in the axis' own font, as the distances below are compared with it in pixels.
    const int labelWidth = metrics.horizontalAdvance("12:00:00");
    struct {
        int width, rows;
    } const cases[] = {{1600, 10}, {681, 100}, {400, 100}, {681, 3}};
    for (const auto& c : cases) {
        view.resize(c.width, 305);
        view.ShowChart(MakeChart(c.rows, 0, c.rows % 2 == 0));
        const auto ticks = Ticks(view);
        ASSERT_GE(ticks.size(), 2u) << c.width << " " << c.rows;
        EXPECT_EQ(ticks.front().first, 1);
        const double step = ticks[1].first - ticks[0].first;
        // The step is in records; the difference of two pixel positions turns it into the distance
        // between neighbouring labels.
        const double pixels = view.xAxis->coordToPixel(1 + step) - view.xAxis->coordToPixel(1);
        EXPECT_GT(pixels, labelWidth) << c.width << " " << c.rows;
        // Not sparser than needed: half the step would overlap.
        if (step > 1) {
            // Allows for padding and for rounding the step up: with labels 50 pixels wide, the
            // distance must lie above 50 and below 150.
            EXPECT_LT(pixels / 2, labelWidth * 1.5) << c.width << " " << c.rows;
        }
        // The cast drops the fraction: 100 records at a step of 10 give 99 / 10 + 1 = 10.9, so 10
        // labels, at 1, 11, ... 91.
        EXPECT_EQ(ticks.size(), static_cast<std::size_t>((c.rows - 1) / step + 1));
        EXPECT_EQ(ticks[1].second,
                  QTime(12, 0).addSecs(static_cast<int>(step)).toString("HH:mm:ss"));
    }
}

TEST(ChannelChartView, WidensLabelSpacingOnResizeWhenOpen) {
    ChannelChartView view;
    view.resize(1600, 305);
    // Qt sends a visible widget its resize event at once but holds it back for a hidden one, so
    // without this the second resize would not yet reach the chart when the labels are counted.
    view.show();
    view.ShowChart(MakeChart(60, 0, true));
    const std::size_t wide = Ticks(view).size();
    view.resize(300, 305);
    EXPECT_LT(Ticks(view).size(), wide);
}

TEST(ChannelChartView, PointTextNamesTheRecordWhoseBarOrPointIsUnderThePointer) {
    ChannelChartView view;
    view.resize(681, 305);
    // Record r holds r * 0.5 - 3: record 5 is -0.5, record 20 is 7.
    for (const bool bars : {true, false}) {
        SCOPED_TRACE(bars ? "bars" : "line");
        view.ShowChart(MakeChart(20, 0, bars));
        // Gives the text at a record number and value. Rounding to whole pixels can miss the exact
        // point by a fraction, so the lookup needs some tolerance.
        const auto at = [&](double key, double value) {
            return view.PointText(QPoint(qRound(view.xAxis->coordToPixel(key)),
                                         qRound(view.yAxis->coordToPixel(value))));
        };
        // The reception time loses its .250 but keeps the date and the UTC.
        EXPECT_EQ(at(5, -0.5), "Record 5 at 2026-06-21 12:00:04 UTC: -0.5");
        EXPECT_EQ(at(20, 7), "Record 20 at 2026-06-21 12:00:19 UTC: 7");
        EXPECT_TRUE(at(5, 6).isEmpty());  // far above record 5
        // Inside the bar of record 20, but away from the line's point.
        EXPECT_EQ(at(20, 3).isEmpty(), !bars);
        EXPECT_TRUE(view.PointText(QPoint(2, 100)).isEmpty());  // left of the plot area
    }
    // With the channel's unit, the tooltip names it.
    ChartData dated = MakeChart(20, 0, true);
    dated.unit = QStringLiteral("V");
    view.ShowChart(dated);
    EXPECT_EQ(view.PointText(QPoint(qRound(view.xAxis->coordToPixel(5)),
                                    qRound(view.yAxis->coordToPixel(-0.5)))),
              "Record 5 at 2026-06-21 12:00:04 UTC: -0.5 V");
}

// A click on a bar chooses its record; a drag does not.
TEST(ChannelChartView, ClickOnABarChoosesItsRecord) {
    ChannelChartView view;
    view.resize(681, 305);
    view.ShowChart(MakeChart(20, 0, true));
    view.replot();
    QList<int> chosen;
    QObject::connect(&view, &ChannelChartView::recordClicked, [&](int r) { chosen << r; });
    // Halfway up the bar of record 5, which reaches from 0 down to -0.5.
    const QPoint bar(qRound(view.xAxis->coordToPixel(5)), qRound(view.yAxis->coordToPixel(-0.25)));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, bar);
    EXPECT_EQ(chosen, QList<int>({5}));
    // The press lands on the same bar as the click, so only the 40 pixels of movement tell the two
    // apart. The list must still hold just the one record from the click.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, bar);
    QTest::mouseMove(&view, bar + QPoint(40, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, bar + QPoint(40, 0));
    EXPECT_EQ(chosen, QList<int>({5}));
}

TEST(ChannelChartView, RecordTooltipWinsOverTheChartsOwn) {
    ChannelChartView view;
    view.setToolTip(QStringLiteral("graphical value"));
    view.resize(681, 305);
    view.show();
    view.ShowChart(MakeChart(20, 0, true));
    // Sends the tooltip event directly instead of waiting for the pointer to rest, then reads the
    // text Qt shows. That text is global to the application, so the second call also proves that
    // the record's text was replaced.
    const auto rest = [&](const QPoint& pos) {
        QHelpEvent help(QEvent::ToolTip, pos, view.mapToGlobal(pos));
        QCoreApplication::sendEvent(&view, &help);
        return QToolTip::text();
    };
    const QPoint onBar(qRound(view.xAxis->coordToPixel(20)), qRound(view.yAxis->coordToPixel(3)));
    EXPECT_EQ(rest(onBar), "Record 20 at 2026-06-21 12:00:19 UTC: 7");
    EXPECT_EQ(rest(QPoint(2, 100)), "graphical value");
}

// With many more bars than pixel columns, a lone bar among low neighbours
// must still show at its full height, upwards or downwards.
TEST(ChannelChartView, ManyBarsStillShowEveryPeak) {
    // The probe lies just short of the peak, 9.5 for 10 and -7.5 for -8, where only the lone bar
    // can reach because its neighbours end at 1. The records cover the middle and both ends of the
    // chart, with peaks in both directions.
    struct {
        int record;
        double value, probe;
    } const cases[] = {{5000, 10, 9.5}, {3000, -8, -7.5}, {200, 10, 9.5}, {9800, -8, -7.5}};
    for (const auto& c : cases) {
        ChartData chart = MakeChart(10000, 200, true);
        std::fill(chart.values.begin(), chart.values.end(), 1.0);
        chart.values[static_cast<std::size_t>(c.record - 1)] = c.value;
        ChannelChartView view;
        view.resize(681, 305);
        view.ShowChart(chart);
        view.legend->setVisible(false);  // out of the way of the probes
        view.replot();
        const QImage image = view.grab().toImage();
        const QColor bar = view.Series()->pen().color();
        // Over 14 bars share each pixel column at this width; rounding down gives the column that
        // the record falls into.
        const int x = static_cast<int>(std::floor(view.xAxis->coordToPixel(c.record)));
        const int peak = qRound(view.yAxis->coordToPixel(c.probe));
        const int plain = qRound(view.yAxis->coordToPixel(0.5));
        EXPECT_EQ(image.pixelColor(x, peak), bar) << c.record;
        // Steps 40 pixels towards the middle of the chart, so that the comparison column stays
        // inside the plot for records 200 and 9800 too.
        const int away = x + (c.record < 5000 ? 40 : -40);
        EXPECT_NE(image.pixelColor(away, peak), bar) << c.record;
        // The neighbours must still be drawn, at half their height of 1; a lone peak on an empty
        // chart would not do.
        EXPECT_EQ(image.pixelColor(away, plain), bar) << c.record;
    }
}

// Labels are set apart by the widest of them, wherever it stands: one
// reception time of other characters among ten thousand times of day.
TEST(ChannelChartView, EveryLabelCountsForTheSpacing) {
    // The distance between the first two labels in records, or 0 when there are fewer than two.
    // The check that the plain chart gives more than 0 keeps that fallback from passing as a
    // spacing.
    const auto spacingOf = [](const ChartData& chart) {
        ChannelChartView view;
        view.resize(681, 305);
        view.ShowChart(chart);
        const auto ticks = Ticks(view);
        return ticks.size() < 2 ? 0.0 : ticks[1].first - ticks[0].first;
    };
    ChartData chart = MakeChart(10000, 0, true);
    const double plain = spacingOf(chart);
    ASSERT_GT(plain, 0);
    for (const int record : {1, 4321, 10000}) {
        ChartData wide = chart;
        // Eight wide letters stand where the time of day would be, so the label has as many
        // characters as the others and differs only in its width in pixels.
        wide.rxTimes[record - 1] = QStringLiteral("2026-06-21 WWWWWWWW.250 UTC");
        EXPECT_GT(spacingOf(wide), plain) << record;
    }
}

TEST(ChannelChartView, FlatSeriesStillHasAValueRange) {
    ChannelChartView view;
    view.resize(681, 305);
    // Zero, above and below: with equal values the lowest and highest coincide, and a range taken
    // from them alone would have no height. The view is reused, so the range must also move with
    // each new level.
    for (const double level : {0.0, 4.2, -300.0}) {
        for (const bool bars : {true, false}) {
            ChartData chart = MakeChart(10, 0, bars);
            std::fill(chart.values.begin(), chart.values.end(), level);
            view.ShowChart(chart);
            const QCPRange range = view.yAxis->range();
            EXPECT_GT(range.size(), 0);
            // contains accepts the ends of the range; the strict comparisons demand room on both
            // sides of the level.
            EXPECT_TRUE(range.contains(level) && range.lower < level && range.upper > level)
                << level << " " << bars;
        }
    }
}

}  // namespace
}  // namespace orventa
