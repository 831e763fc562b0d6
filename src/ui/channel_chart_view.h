#pragma once

#include <qcustomplot.h>

#include "decoding/channel_chart.h"

namespace orventa {

// MSChart1: draws the chart the core computed, one series over the records,
// as bars or as a line, with time-of-day category labels and a legend.
// Every ShowChart rebuilds the whole content and resets zoom and drag.
// The category axis zooms with the mouse wheel and drags with the mouse;
// moving the pointer over the plot shows the record under it.
class ChannelChartView : public QCustomPlot {
    Q_OBJECT
  public:
    explicit ChannelChartView(QWidget* parent = nullptr);

    void ShowChart(const ChartData& chart);
    const ChartData& Shown() const { return shown_; }

    // The series drawn by the last ShowChart, nullptr before the first.
    QCPAbstractPlottable* Series() const { return series_; }
    QCPAxisTickerText& CategoryTicker() const { return *ticker_; }

    // Record number nearest to the pixel column x, 0 when nothing is shown.
    int RecordAt(double x) const;
    // Tooltip text for the pointer at pos: record, time label and value;
    // empty outside the plot area or with no records.
    QString PointText(const QPoint& pos) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void OnPointerMoved(QMouseEvent* event);
    void OnCategoryRangeChanged(const QCPRange& range);
    QCPRange AllCategories() const;
    double CategoryAxisPixels() const;
    int LabelPixels() const;
    // Sets the ticks (when the chart chooses the spacing) and the label
    // rotation for the current range and width; true when either changed.
    bool FitCategoryLabels();

    ChartData shown_;
    QCPAbstractPlottable* series_ = nullptr;
    QSharedPointer<QCPAxisTickerText> ticker_;
    int autoSpacing_ = 0;  // spacing in use when the chart chooses it
    int labelPixels_ = 0;  // widest label, with room between neighbours
};

}  // namespace orventa
