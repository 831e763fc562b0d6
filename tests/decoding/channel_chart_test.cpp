/*
 * Checks the way from stored records to a drawn chart: the spacing and time helpers on their own,
 * then PlotChannel on a store and an in-memory window. PlotChannel takes the values and times of
 * the counted records, the legend and bar setting from the window, and hands over one ChartData.
 * Afterwards the grid shows the record the navigator points at. The fixture has to fill the
 * captions before plotting, because the legend is read from them.
 */
#include "decoding/channel_chart.h"

#include <gtest/gtest.h>

#include "decoding/channel_catalogue.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_store.h"
#include "support/import_fixture.h"

namespace orventa {
namespace {

// Up to 100 rows the spacing is 0, above that it is n / 50 rounded to a whole number: 126 / 50 =
// 2.52 gives 3 and 9999 / 50 = 199.98 gives 200.
TEST(CategorySpacing, AutomaticUpToHundredRowsThenAboutFiftyLabels) {
    // n / 50 = 2.5, 3.5, 4.5, 5.5 go to the even neighbour.
    const std::pair<int, int> cases[] = {
        {1, 0},   {100, 0}, {101, 2}, {124, 2}, {126, 3},    {150, 3},
        {125, 2}, {175, 4}, {225, 4}, {275, 6}, {9999, 200}, {10000, 200},
    };
    for (const auto& [rows, spacing] : cases) {
        EXPECT_EQ(CategorySpacing(rows), spacing) << rows;
    }
}

// The first eleven characters, date and separator, are skipped and at most eight are kept, so
// fractions and the zone name drop off. A text that is too short gives an empty label instead of
// an error.
TEST(TimeOfDayLabel, TakesTheEightCharactersAfterTheDate) {
    const std::pair<const char*, const char*> cases[] = {
        {"2022-05-17 08:15:42", "08:15:42"},
        {"2021-02-03 09:47:55.411 UTC", "09:47:55"},
        {"2022-05-17 ", ""},  // eleven characters: nothing left
        {"2022-05-17", ""},
        {"", ""},
    };
    for (const auto& [rxTime, label] : cases) {
        EXPECT_EQ(TimeOfDayLabel(QString::fromLatin1(rxTime)), QString::fromLatin1(label))
            << rxTime;
    }
}

class PlotChannelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store.DisplayLocale = testing::EnglishDisplayLocale();
        InitChannelCatalogue(window);
        window.showsChart = true;
    }

    // Fills the slots 1 to n, as slots count from 1. Record r holds 1.5 * r in channel 13 and r in
    // channel 3, with r as two-digit seconds, so the time stays valid up to n = 59.
    void Fill(int n) {
        for (int r = 1; r <= n; ++r) {
            store.Slot(r).Values[13] = r * 1.5;
            store.Slot(r).Values[3] = r;
            store.Slot(r).RxTime =
                QStringLiteral("2022-05-17 08:15:%1").arg(r, 2, 10, QLatin1Char('0'));
        }
        // The count decides how many slots are plotted; filling a slot does not raise it.
        store.RecordCount = n;
    }

    RecordStore store;
    InMemoryMainWindow window;
};

TEST_F(PlotChannelTest, ChartHoldsTheCountedRecordsOfTheChannel) {
    Fill(3);
    store.Slot(4).Values[13] = 99;  // filled but not counted
    store.Slot(2).RxTime = QStringLiteral("2021-02-03 09:47:55.411 UTC");
    store.Slot(3).RxTime = QStringLiteral("short");
    PlotChannel(store, window, 13);

    EXPECT_EQ(window.chartDraws, 1);
    EXPECT_EQ(window.chart.legend, QStringLiteral("TRXVU TX Volt"));  // no unit
    EXPECT_TRUE(window.chart.bars);
    EXPECT_EQ(window.chart.values, (std::vector<double>{1.5, 3.0, 4.5}));
    EXPECT_EQ(window.chart.rxTimes.size(), 3);
    EXPECT_EQ(window.chart.Label(1), QStringLiteral("08:15:01"));
    EXPECT_EQ(window.chart.Label(2), QStringLiteral("09:47:55"));
    EXPECT_EQ(window.chart.Label(3), QString());  // a time too short to hold one
    EXPECT_EQ(window.chart.Label(4), QString());  // past the records
    EXPECT_EQ(window.chart.labelSpacing, 0);
}

// The legend comes from the caption in the window rather than from the catalogue, so a caption
// changed at run time appears in the chart.
TEST_F(PlotChannelTest, LegendIsTheShownCaptionAndBarsFollowTheCheckBox) {
    Fill(2);
    window.option1Caption[6] = QStringLiteral("renamed");
    for (bool bars : {false, true}) {
        window.check1Checked = bars;
        PlotChannel(store, window, 6);
        EXPECT_EQ(window.chart.bars, bars);
        EXPECT_EQ(window.chart.legend, QStringLiteral("renamed"));
    }
}

TEST_F(PlotChannelTest, SpacingFollowsTheRecordCount) {
    for (const auto& [rows, spacing] :
         {std::pair{100, 0}, std::pair{101, 2}, std::pair{kRecordCapacity, 200}}) {
        // Only the count is changed and no slot is filled, because this test looks at sizes and
        // spacing and not at values.
        store.RecordCount = rows;
        PlotChannel(store, window, 3);
        EXPECT_EQ(window.chart.labelSpacing, spacing) << rows;
        EXPECT_EQ(window.chart.values.size(), static_cast<std::size_t>(rows));
        EXPECT_EQ(window.chart.rxTimes.size(), rows);
    }
}

// A window without a chart (the headless decoder's) gets no chart data
// built, but its grid follows the navigator all the same.
TEST_F(PlotChannelTest, GridShowsTheNavigatorsRecordAfterARedraw) {
    for (const bool showsChart : {true, false}) {
        SCOPED_TRACE(showsChart);
        Fill(3);
        // A fresh window resets the draw count and the chart for the second pass. Its captions are
        // gone as well, so the catalogue has to be written again.
        window = InMemoryMainWindow();
        InitChannelCatalogue(window);
        window.showsChart = showsChart;
        window.SetNavigatorMax(3);
        window.SetHScroll1Value(2);
        window.counterText = QStringLiteral("#2 / 3");
        window.text1[3] = QStringLiteral("stale");
        window.text1[13] = QStringLiteral("stale");
        PlotChannel(store, window, 13);
        // Record 2 is shown: channel 3 as a whole number, channel 13 as 2 * 1.5 with two decimals.
        // The stale texts prove that the grid was really rewritten.
        EXPECT_EQ(window.text1[3], QStringLiteral("2"));
        EXPECT_EQ(window.text1[13], QStringLiteral("3.00"));
        EXPECT_EQ(window.label4, QStringLiteral("RX Timestamp: 2022-05-17 08:15:02"));
        EXPECT_EQ(window.HScroll1Value(), 2);
        EXPECT_EQ(window.counterText, QStringLiteral("#2 / 3"));
        EXPECT_EQ(window.chartDraws, showsChart ? 1 : 0);
        // Without a chart the data stays empty, so the work of collecting it is skipped and not
        // just the drawing.
        EXPECT_EQ(window.chart.values.size(), showsChart ? 3u : 0u);
    }
}

TEST_F(PlotChannelTest, NoRecordLeavesChartAndGridAlone) {
    Fill(2);
    PlotChannel(store, window, 13);
    // Copied before the second call, so that a changed legend, value or time can be noticed.
    const ChartData before = window.chart;
    window.text1[3] = QStringLiteral("kept");
    window.label4 = QStringLiteral("kept");

    store.Reset();
    PlotChannel(store, window, 3);
    // Still the one draw from the first call, so the call on the empty store returned without
    // drawing.
    EXPECT_EQ(window.chartDraws, 1);
    EXPECT_EQ(window.chart.legend, before.legend);
    EXPECT_EQ(window.chart.values, before.values);
    EXPECT_EQ(window.chart.rxTimes, before.rxTimes);
    EXPECT_EQ(window.text1[3], QStringLiteral("kept"));
    EXPECT_EQ(window.label4, QStringLiteral("kept"));
}

}  // namespace
}  // namespace orventa
