#pragma once

#include <QColor>
#include <QMap>
#include <QPoint>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "limits/channel_limits.h"
#include "trends/time_series.h"

class QCPAxis;
class QCPGraph;
class QCustomPlot;

namespace orventa {

// Draws channels over real time on a chart: each series in a colour of its
// own on the value axis of its unit, the line broken where passes part, an
// hour's lowest and highest values as a band around its mean, the limits as
// dashed lines and the points beyond them ringed in red.
class ChartPlot {
  public:
    static constexpr int kMostSeries = 6;

    // Sets the chart up: a UTC time axis below, value axes made as units
    // come.
    explicit ChartPlot(QCustomPlot* plot);

    // Draws these series in place of those before; the time axis keeps its
    // range and nothing is replotted.
    void Draw(std::vector<TimeSeries> series, const ChannelLimits& limits);
    const std::vector<TimeSeries>& Series() const { return series_; }

    // The earliest and the latest time drawn; nothing when nothing is.
    std::optional<std::pair<double, double>> Extent() const;

    // The point nearest to a position of the chart, within a few pixels.
    struct Near {
        std::size_t series = 0;
        std::size_t point = 0;
    };
    std::optional<Near> NearestPoint(const QPoint& pos) const;

    // Dates below the times wherever the range in view crosses midnight.
    void FitTimeFormat();

    static QColor Color(std::size_t index);
    static QColor AlarmColor();

  private:
    QCPAxis* AxisForUnit(const QString& unit);
    void ClearAxes();
    void DrawLimits(const TimeSeries& series, QCPAxis* axis, const ChannelLimits& limits);

    QCustomPlot* plot_;
    std::vector<TimeSeries> series_;
    std::vector<QCPGraph*> graphs_;  // each series' line
    QMap<QString, QCPAxis*> unitAxes_;
};

}  // namespace orventa
