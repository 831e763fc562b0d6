/*
 * Turns one channel of the stored records into a chart and hands it to the window. PlotChannel
 * drives this: BuildChartData gathers values and times, the unit is added from the window, and the
 * labels are cut from the times only when asked for.
 */
#include "channel_chart.h"

#include <algorithm>

#include "main_window_elements.h"
#include "record_view.h"

namespace orventa {

int CategorySpacing(int rows) {
    if (rows <= 100) {
        return 0;
    }
    const int quotient = rows / 50;
    const int twiceRemainder = 2 * (rows % 50);
    // Comparing twice the remainder with 50 finds the half without fractions: 125 rows give 2
    // remainder 25, an even quotient that stays 2, while 175 give 3 remainder 25 and become 4.
    if (twiceRemainder > 50 || (twiceRemainder == 50 && quotient % 2 == 1)) {
        return quotient + 1;
    }
    return quotient;
}

// The view is valid only while the string behind it lives. A time of 11 characters or fewer gives
// an empty view, one of 15 gives its last 4.
QStringView TimeOfDay(QStringView rxTime) {
    constexpr qsizetype kFrom = 11;
    constexpr qsizetype kLength = 8;
    return rxTime.size() > kFrom
               ? rxTime.sliced(kFrom, std::min(kLength, rxTime.size() - kFrom))
               : QStringView();
}

QString TimeOfDayLabel(const QString& rxTime) {
    return TimeOfDay(rxTime).toString();
}

QString ChartData::Label(int r) const {
    return r >= 1 && r <= rxTimes.size() ? TimeOfDayLabel(rxTimes[r - 1]) : QString();
}

ChartData BuildChartData(const RecordStore& store, int channel, const QString& legend, bool bars) {
    ChartData chart;
    const int rows = store.RecordCount;
    chart.legend = legend;
    chart.bars = bars;
    chart.labelSpacing = CategorySpacing(rows);
    chart.values.reserve(static_cast<std::size_t>(rows));
    chart.rxTimes.reserve(rows);
    for (int r = 1; r <= rows; ++r) {
        const TelemetryRecord& record = store.Slot(r);
        // Values counts channels from 0, whereas slots count from 1.
        chart.values.push_back(record.Values[channel]);
        chart.rxTimes.push_back(record.RxTime);  // shared, not copied
    }
    return chart;
}

void PlotChannel(const RecordStore& store, MainWindowElements& window, int channel) {
    if (store.RecordCount == 0) {
        return;
    }
    if (window.ShowsChart()) {
        ChartData chart =
            BuildChartData(store, channel, window.Option1Caption(channel), window.Check1Checked());
        chart.unit = window.Label1Caption(channel);
        window.ShowChart(chart);
    }
    // The grid keeps showing the record the counter names, so that the grid,
    // the counter and a TLM report written now all agree.
    ShowRecordAtNavigator(store, window);
}

}  // namespace orventa
