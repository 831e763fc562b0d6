#include "chart_plot.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart_texts.h"
#include "hour_band.h"

namespace orventa {

namespace {

// Six colours told apart also in grey and by most colour-blind eyes.
const QColor kColors[ChartPlot::kMostSeries] = {
    QColor(0, 114, 178), QColor(213, 94, 0),    QColor(0, 158, 115),
    QColor(204, 121, 167), QColor(86, 180, 233), QColor(120, 94, 0)};
const QColor kWarningLine(230, 160, 0);
const QColor kAlarmLine(220, 0, 0);
// How near, in pixels, the pointer must come to a point to name it.
constexpr double kNearPixels = 8.0;
constexpr double kSecondsPerDay = 86400.0;
// Discs on the points, and a wider line, only while they stand apart; in a
// crowd they would hide the line and slow the drawing down.
constexpr std::size_t kFewPoints = 3000;

// The points' data with a gap (a value that is not a number) before each
// break.
QVector<QCPGraphData> GraphData(const TimeSeries& series) {
    QVector<QCPGraphData> data;
    data.reserve(static_cast<qsizetype>(series.points.size() + series.breaks.size()));
    std::size_t nextBreak = 0;
    for (std::size_t p = 0; p < series.points.size(); ++p) {
        const double seconds = series.points[p].seconds;
        if (nextBreak < series.breaks.size() && series.breaks[nextBreak] == p) {
            data.append(QCPGraphData(seconds - 1e-3, std::nan("")));
            ++nextBreak;
        }
        data.append(QCPGraphData(seconds, series.points[p].value));
    }
    return data;
}

// Records joined out of time order are sorted by the chart.
void SetData(QCPGraph* graph, const QVector<QCPGraphData>& data) {
    const bool sorted = std::is_sorted(data.begin(), data.end(), [](const auto& a, const auto& b) {
        return a.key < b.key;
    });
    graph->data()->set(data, sorted);
}


}  // namespace

ChartPlot::ChartPlot(QCustomPlot* plot) : plot_(plot) {
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeSpec(Qt::UTC);
    plot_->xAxis->setTicker(ticker);
    plot_->xAxis->setLabel(QStringLiteral("UTC"));
    plot_->legend->setVisible(true);
    plot_->legend->setBrush(QColor(255, 255, 255, 210));
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    plot_->yAxis->setVisible(false);
    plot_->setPlottingHint(QCP::phFastPolylines, true);
}

QColor ChartPlot::Color(std::size_t index) {
    return kColors[index % kMostSeries];
}

QColor ChartPlot::AlarmColor() {
    return kAlarmLine;
}

QCPAxis* ChartPlot::AxisForUnit(const QString& unit) {
    if (QCPAxis* axis = unitAxes_.value(unit)) {
        return axis;
    }
    // The first unit on the left, the second on the right, then alternating.
    const int index = static_cast<int>(unitAxes_.size());
    QCPAxis* axis = index == 0   ? plot_->yAxis
                    : index == 1 ? plot_->yAxis2
                                 : plot_->axisRect()->addAxis(index % 2 == 0 ? QCPAxis::atLeft
                                                                             : QCPAxis::atRight);
    axis->setVisible(true);
    axis->setLabel(unit.isEmpty() ? QStringLiteral("(no unit)") : unit);
    unitAxes_.insert(unit, axis);
    return axis;
}

void ChartPlot::ClearAxes() {
    plot_->clearPlottables();
    plot_->clearItems();
    for (QCPAxis* axis : unitAxes_) {
        if (axis != plot_->yAxis && axis != plot_->yAxis2) {
            plot_->axisRect()->removeAxis(axis);
        }
    }
    unitAxes_.clear();
    plot_->yAxis->setVisible(false);
    plot_->yAxis2->setVisible(false);
    graphs_.clear();
}

void ChartPlot::Draw(std::vector<TimeSeries> series, const ChannelLimits& limits) {
    ClearAxes();
    series_ = std::move(series);
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const TimeSeries& shown = series_[i];
        const QColor color = Color(i);
        QCPAxis* axis = AxisForUnit(ChartUnit(shown.channel));
        if (!shown.spread.empty()) {
            // The hour's lowest and highest values: a band around the mean.
            auto* band = new HourBand(plot_->xAxis, axis);
            std::vector<HourBand::Hour> hours;
            hours.reserve(shown.points.size());
            for (std::size_t p = 0; p < shown.points.size(); ++p) {
                const double middle = shown.points[p].seconds;
                hours.push_back({middle - kHourSeconds / 2, middle + kHourSeconds / 2,
                                 shown.spread[p].low, shown.spread[p].high});
            }
            band->SetHours(std::move(hours));
            QColor fill = color;
            fill.setAlpha(70);
            band->setBrush(fill);
            band->removeFromLegend();
        }
        QCPGraph* graph = plot_->addGraph(plot_->xAxis, axis);
        graph->setName(ChartLegend(shown.channel));
        if (shown.spread.empty() && shown.points.size() <= kFewPoints) {
            graph->setPen(QPen(color, 1.5));
            graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 3));
        } else {
            // A thin line: a wide one of thousands of points takes ten times
            // as long to draw, and its width is lost among them.
            graph->setPen(QPen(color, 0));
        }
        SetData(graph, GraphData(shown));
        graphs_.push_back(graph);
        DrawLimits(shown, axis, limits);
    }
    // Each axis fits all of its channels' values, with room above and below.
    for (QCPAxis* axis : unitAxes_) {
        bool found = false;
        QCPRange range;
        for (QCPAbstractPlottable* plottable : axis->plottables()) {
            bool any = false;
            const QCPRange values = plottable->getValueRange(any);
            if (any) {
                range = found ? QCPRange(std::min(range.lower, values.lower),
                                         std::max(range.upper, values.upper))
                              : values;
                found = true;
            }
        }
        if (found) {
            if (range.size() <= 0) {
                range = QCPRange(range.lower - 1, range.upper + 1);
            }
            axis->setRange(range);
            axis->scaleRange(1.1, range.center());
        }
    }
}

void ChartPlot::DrawLimits(const TimeSeries& series, QCPAxis* axis, const ChannelLimits& limits) {
    const std::optional<ChannelLimit>& limit = limits.Of(series.channel);
    if (!limit) {
        return;
    }
    const std::pair<std::optional<double>, QColor> lines[] = {{limit->alarmLow, kAlarmLine},
                                                              {limit->warningLow, kWarningLine},
                                                              {limit->warningHigh, kWarningLine},
                                                              {limit->alarmHigh, kAlarmLine}};
    for (const auto& [value, color] : lines) {
        if (!value) {
            continue;
        }
        auto* line = new QCPItemStraightLine(plot_);
        line->point1->setAxes(plot_->xAxis, axis);
        line->point2->setAxes(plot_->xAxis, axis);
        line->point1->setCoords(0, *value);
        line->point2->setCoords(1, *value);
        line->setPen(QPen(color, 1, Qt::DashLine));
    }
    // The points beyond a limit, ringed; of an hour its value beyond.
    QCPGraph* beyond = plot_->addGraph(plot_->xAxis, axis);
    beyond->removeFromLegend();
    beyond->setLineStyle(QCPGraph::lsNone);
    // Rings while the points stand apart; in a crowd, red dots on them.
    beyond->setScatterStyle(
        series.points.size() <= kFewPoints
            ? QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(kAlarmLine, 1.5), Qt::NoBrush, 8)
            : QCPScatterStyle(QCPScatterStyle::ssDisc, kAlarmLine, 2));
    QVector<QCPGraphData> marks;
    for (std::size_t i = 0; i < series.points.size(); ++i) {
        const double value = JudgedValue(series, limits, i);
        if (limits.Judge(series.channel, value).level != LimitLevel::Normal) {
            marks.append(QCPGraphData(series.points[i].seconds, value));
        }
    }
    SetData(beyond, marks);
}

std::optional<std::pair<double, double>> ChartPlot::Extent() const {
    double first = std::numeric_limits<double>::max();
    double last = std::numeric_limits<double>::lowest();
    for (const TimeSeries& series : series_) {
        for (const TimePoint& point : series.points) {
            first = std::min(first, point.seconds);
            last = std::max(last, point.seconds);
        }
    }
    if (last < first) {
        return std::nullopt;
    }
    return std::make_pair(first, last);
}

std::optional<ChartPlot::Near> ChartPlot::NearestPoint(const QPoint& pos) const {
    std::optional<Near> nearest;
    double best = kNearPixels;
    const QCPAxis* time = plot_->xAxis;
    for (std::size_t s = 0; s < series_.size(); ++s) {
        const auto& points = series_[s].points;
        const QCPAxis* axis = graphs_[s]->valueAxis();
        // Records need not come in time order: every point is looked at.
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double dx = time->coordToPixel(points[i].seconds) - pos.x();
            if (std::abs(dx) > best) {
                continue;
            }
            const double distance = std::hypot(dx, axis->coordToPixel(points[i].value) - pos.y());
            if (distance <= best) {
                best = distance;
                nearest = Near{s, i};
            }
        }
    }
    return nearest;
}

void ChartPlot::FitTimeFormat() {
    auto ticker = plot_->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    if (!ticker) {
        return;
    }
    const QCPRange range = plot_->xAxis->range();
    const bool days =
        std::floor(range.lower / kSecondsPerDay) != std::floor(range.upper / kSecondsPerDay);
    ticker->setDateTimeFormat(days ? QStringLiteral("yyyy-MM-dd\nHH:mm")
                                   : QStringLiteral("HH:mm:ss"));
    // Within a day its date goes with the axis' name.
    plot_->xAxis->setLabel(days || range.size() <= 0
                               ? QStringLiteral("UTC")
                               : QStringLiteral("UTC, ") + UtcText(range.center()).left(10));
}

}  // namespace orventa
