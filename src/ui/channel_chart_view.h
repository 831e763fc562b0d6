#pragma once

#include <qcustomplot.h>

#include "decoding/channel_chart.h"

namespace orventa {

// MSChart1: draws the chart the core computed, one series over the records,
// as bars or as a line, with time-of-day category labels and a legend.
// Every ShowChart rebuilds the whole content and resets zoom and drag.
class ChannelChartView : public QCustomPlot {
    Q_OBJECT
public:
    explicit ChannelChartView(QWidget* parent = nullptr);

    void ShowChart(const ChartData& chart);
    const ChartData& Shown() const { return shown_; }

private:
    ChartData shown_;
};

}  // namespace orventa
