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
    // The record whose bar or point is under the pointer at pos, 0 for none.
    int RecordUnder(const QPoint& pos) const;
    // Tooltip text for the pointer at pos: record, time label and value;
    // empty when no bar or point is under it.
    QString PointText(const QPoint& pos) const;

    // Keeps that many pixels free below the time labels, for a control that
    // stands over the chart's lower edge.
    void ReserveBelowLabels(int pixels);

  signals:
    // A click (not the end of a drag) on a record's bar or point.
    void recordClicked(int record);

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPoint pressedAt_;
    void OnPointerMoved(QMouseEvent* event);
    void OnCategoryRangeChanged(const QCPRange& range);
    QCPRange AllCategories() const;
    double CategoryAxisPixels() const;
    int LabelPixels() const;
    // The value range with room above it for the legend, so that the legend
    // hides no bar or point.
    QCPRange ValueRangeBelowLegend(const QCPRange& range) const;
    // Sets the ticks and the label rotation for the current range and
    // width; true when either changed.
    bool FitCategoryLabels();

    ChartData shown_;
    QCPAbstractPlottable* series_ = nullptr;
    QSharedPointer<QCPAxisTickerText> ticker_;
    int tickSpacing_ = 0;  // a label at every tickSpacing_-th record
    int labelPixels_ = 0;  // widest label, with room between neighbours
    // QCustomPlot's first replot is still queued; a chart shown before it
    // has its labels fitted again after it.
    bool firstReplotQueued_ = true;
    bool fitAfterFirstReplot_ = false;
};

}  // namespace orventa
