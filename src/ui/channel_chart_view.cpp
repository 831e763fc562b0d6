#include "channel_chart_view.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>

namespace orventa {

namespace {

const QColor kSeriesColor(31, 105, 180);
// How far the pointer may move between press and release for a click.
constexpr int kClickSlackPixels = 3;

// How near an end of the records the view's edge counts as at it: less than
// a record.
constexpr double kEdgeSlack = 0.25;

// Whether the chart shows more records of the same channel after those that
// were shown, as live reception adds them.
bool Extends(const ChartData& next, const ChartData& shown) {
    const std::size_t n = shown.values.size();
    return next.legend == shown.legend && next.bars == shown.bars && next.values.size() > n &&
           std::equal(shown.values.begin(), shown.values.end(), next.values.begin(),
                      [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }) &&
           next.rxTimes.size() >= shown.rxTimes.size() &&
           std::equal(shown.rxTimes.begin(), shown.rxTimes.end(), next.rxTimes.begin());
}

// Fewest categories the category axis can be zoomed in to.
constexpr double kNarrowestRange = 2.0;
// Estimated width of the value axis and margins before the first layout.
constexpr int kMarginEstimate = 70;
constexpr int kSideMargin = 15;
// Pixels around a bar or a point within which the pointer is over it.
constexpr double kPointerSlack = 2.0;

// The width of the chart's widest category label. Labels are times of day,
// digits and colons set side by side: the sum of a label's character
// advances ranks it without shaping ten thousand texts, and the label
// ranked first is measured as it is drawn. Kerning, in the few fonts that
// kern digits, moves a label by a pixel or two. A label of other
// characters is measured whole.
int WidestLabel(const QFont& font, const ChartData& chart) {
    const QFontMetrics metrics(font);
    const QFontMetricsF advances(font);
    std::array<qreal, u':' - u'0' + 1> charWidth{};
    charWidth.fill(-1);
    const int rows =
        std::min(static_cast<int>(chart.values.size()), static_cast<int>(chart.rxTimes.size()));
    int widest = 0;
    qreal widestSum = -1;
    int widestSumAt = 0;
    for (int r = 1; r <= rows; ++r) {
        const QStringView label = TimeOfDay(chart.rxTimes[r - 1]);
        qreal sum = 0;
        bool plain = true;
        for (const QChar c : label) {
            const char16_t u = c.unicode();
            if (u < u'0' || u > u':') {
                plain = false;
                break;
            }
            qreal& width = charWidth[u - u'0'];
            if (width < 0) {
                width = advances.horizontalAdvance(c);
            }
            sum += width;
        }
        if (!plain) {
            widest = std::max(widest, metrics.horizontalAdvance(label.toString()));
        } else if (sum > widestSum) {
            widestSum = sum;
            widestSumAt = r;
        }
    }
    if (widestSumAt > 0) {
        widest = std::max(widest, metrics.horizontalAdvance(chart.Label(widestSumAt)));
    }
    return widest;
}

QCPRange ValueRange(const std::vector<double>& values, bool fromZero) {
    double low = fromZero ? 0.0 : qInf();
    double high = fromZero ? 0.0 : -qInf();
    for (const double v : values) {
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    if (low > high) {  // nothing finite to show
        return QCPRange(0.0, 1.0);
    }
    const double span = high - low;
    const double pad = span > 0 ? span * 0.05 : (high != 0 ? std::abs(high) * 0.1 : 1.0);
    return QCPRange(low - pad, high + pad);
}

// Bars that, when there are more of them than pixel columns, draw each
// column once, from the lowest to the highest edge of the bars within it:
// the picture of drawing every bar, without thousands of polygon calls.
class DenseBars : public QCPBars {
  public:
    using QCPBars::QCPBars;

  protected:
    void draw(QCPPainter* painter) override {
        QCPBarsDataContainer::const_iterator begin;
        QCPBarsDataContainer::const_iterator end;
        getVisibleDataBounds(begin, end);
        const QRect area = clipRect();
        if (keyAxis()->orientation() != Qt::Horizontal || 2 * (end - begin) < area.width()) {
            QCPBars::draw(painter);
            return;
        }
        // Per pixel column of the plot area: top and bottom of the bars in it.
        const auto columns = static_cast<std::size_t>(area.width());
        std::vector<double> top(columns, qInf());
        std::vector<double> bottom(columns, -qInf());
        // Lone bars in plot coordinates, as these are, span the pixels
        // from key - width / 2 to key + width / 2, and from the base line to
        // the value: the rectangle QCPBars gives, without its general case.
        const bool plain = widthType() == wtPlotCoords && barsGroup() == nullptr &&
                           barBelow() == nullptr && barAbove() == nullptr;
        const double half = width() * 0.5;
        const double basePixel = valueAxis()->coordToPixel(baseValue());
        for (auto it = begin; it != end; ++it) {
            if (!std::isfinite(it->value)) {
                continue;
            }
            double left = 0;
            double right = 0;
            double low = 0;  // the top edge in pixels
            double high = 0;
            if (plain) {
                left = keyAxis()->coordToPixel(it->key - half);
                right = keyAxis()->coordToPixel(it->key + half);
                const double valuePixel = valueAxis()->coordToPixel(baseValue() + it->value);
                low = std::min(valuePixel, basePixel);
                high = std::max(valuePixel, basePixel);
            } else {
                const QRectF bar = getBarRect(it->key, it->value).normalized();
                left = bar.left();
                right = bar.right();
                low = bar.top();
                high = bar.bottom();
            }
            const int first =
                std::max(static_cast<int>(std::floor(std::min(left, right))), area.left());
            const int last =
                std::min(static_cast<int>(std::floor(std::max(left, right))), area.right());
            for (int x = first; x <= last; ++x) {
                const auto c = static_cast<std::size_t>(x - area.left());
                top[c] = std::min(top[c], low);
                bottom[c] = std::max(bottom[c], high);
            }
        }
        // Each column's rows, from its rounded top to its rounded bottom,
        // kept within a pixel of the plot area (the painter clips to it).
        const int clipTop = area.top() - 1;
        const int clipBottom = area.bottom() + 2;
        std::vector<int> firstRow(columns, 0);
        std::vector<int> endRow(columns, 0);
        for (std::size_t c = 0; c < columns; ++c) {
            if (top[c] <= bottom[c]) {
                firstRow[c] = static_cast<int>(
                    std::clamp(std::round(top[c]), 1.0 * clipTop, 1.0 * clipBottom));
                endRow[c] = static_cast<int>(
                    std::clamp(std::round(bottom[c]) + 1.0, 1.0 * clipTop, 1.0 * clipBottom));
            }
        }
        // The same pixels as one rectangle per column, given row by row as
        // runs of neighbouring columns: a raster engine fills a rectangle a
        // line at a time, and hundreds of one-pixel columns of hundreds of
        // lines each cost milliseconds, a few thousand one-line runs do not.
        painter->setPen(Qt::NoPen);
        painter->setBrush(pen().color());
        painter->setAntialiasing(false);
        constexpr qsizetype kRunsPerCall = 1024;
        QVector<QRectF> runs;
        runs.reserve(kRunsPerCall);
        for (int y = clipTop; y < clipBottom; ++y) {
            std::size_t c = 0;
            while (c < columns) {
                if (firstRow[c] > y || endRow[c] <= y) {
                    ++c;
                    continue;
                }
                const std::size_t start = c;
                while (c < columns && firstRow[c] <= y && endRow[c] > y) {
                    ++c;
                }
                runs.append(QRectF(area.left() + static_cast<double>(start), y,
                                   static_cast<double>(c - start), 1.0));
                if (runs.size() == kRunsPerCall) {
                    painter->drawRects(runs);
                    runs.clear();
                }
            }
        }
        if (!runs.isEmpty()) {
            painter->drawRects(runs);
        }
    }
};

template <typename Point>
QVector<Point> CategoryPoints(const std::vector<double>& values) {
    QVector<Point> points;
    points.reserve(static_cast<qsizetype>(values.size()));
    double key = 1.0;
    for (const double v : values) {
        points.append(Point(key, v));
        key += 1.0;
    }
    return points;
}

}  // namespace

ChannelChartView::ChannelChartView(QWidget* parent)
    : QCustomPlot(parent), ticker_(new QCPAxisTickerText) {
    ticker_->setSubTickCount(0);
    xAxis->setTicker(ticker_);
    xAxis->setRange(AllCategories());
    xAxis->grid()->setVisible(false);
    legend->setVisible(false);
    // The legend stands in a band above the highest value (see
    // ValueRangeBelowLegend), and lets the grid shine through.
    legend->setBrush(QColor(255, 255, 255, 200));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);

    setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);
    axisRect()->setRangeZoom(Qt::Horizontal);
    axisRect()->setRangeDrag(Qt::Horizontal);
    setMouseTracking(true);

    // QCustomPlot queues its first replot when it is made; this runs right
    // after it, the two being queued in this order.
    QTimer::singleShot(0, this, [this] {
        firstReplotQueued_ = false;
        if (fitAfterFirstReplot_) {
            fitAfterFirstReplot_ = false;
            if (FitCategoryLabels()) {
                replot();
            }
        }
    });
    connect(this, &QCustomPlot::mouseMove, this, &ChannelChartView::OnPointerMoved);
    connect(this, &QCustomPlot::mousePress, this,
            [this](QMouseEvent* event) { pressedAt_ = event->pos(); });
    connect(this, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* event) {
        // A drag moves the axis; only a click chooses a record.
        if (event->button() == Qt::LeftButton &&
            (event->pos() - pressedAt_).manhattanLength() <= kClickSlackPixels) {
            if (const int r = RecordUnder(event->pos()); r > 0) {
                emit recordClicked(r);
            }
        }
    });
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &ChannelChartView::OnCategoryRangeChanged);
}

void ChannelChartView::ShowChart(const ChartData& chart) {
    // New records behind the same ones (live reception) keep the view the
    // operator zoomed or dragged to; it follows the newest records only
    // while its right edge stands on the newest.
    const QCPRange before = xAxis->range();
    const QCPRange allBefore = AllCategories();
    const bool zoomed = series_ != nullptr && (before.lower > allBefore.lower + kEdgeSlack ||
                                               before.upper < allBefore.upper - kEdgeSlack);
    const bool atNewest = before.upper >= allBefore.upper - kEdgeSlack;
    const bool keepView = zoomed && Extends(chart, shown_);
    shown_ = chart;
    // A hidden widget gets its resize event only when shown; lay out at
    // its present size all the same.
    if (viewport() != rect()) {
        setViewport(rect());
    }
    clearPlottables();
    series_ = nullptr;

    if (shown_.bars) {
        auto* bars = new DenseBars(xAxis, yAxis);
        bars->setWidth(0.8);
        // Outlined in the fill colour, so that bars narrower than a pixel
        // still show as one.
        bars->setPen(QPen(kSeriesColor, 0));
        bars->setBrush(kSeriesColor);
        bars->setAntialiased(false);
        bars->setAntialiasedFill(false);
        bars->data()->set(CategoryPoints<QCPBarsData>(shown_.values), true);
        series_ = bars;
    } else {
        QCPGraph* graph = addGraph(xAxis, yAxis);
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setPen(QPen(kSeriesColor, 0));
        graph->data()->set(CategoryPoints<QCPGraphData>(shown_.values), true);
        series_ = graph;
    }
    series_->setName(shown_.legend);
    legend->setVisible(true);

    ticker_->clear();
    tickSpacing_ = 0;
    const QFontMetrics metrics(xAxis->tickLabelFont());
    labelPixels_ = WidestLabel(xAxis->tickLabelFont(), shown_) + metrics.averageCharWidth() * 2;
    // Room for half a label beside the plot area, else QCustomPlot leaves
    // out the first and last labels as cut by the border.
    const int side = std::max(kSideMargin, labelPixels_ / 2);
    axisRect()->setMinimumMargins(QMargins(side, kSideMargin, side, kSideMargin));
    xAxis->setTickLabelRotation(0);

    if (!keepView) {
        xAxis->setRange(AllCategories());
    } else if (atNewest) {
        const double newest = AllCategories().upper;
        xAxis->setRange(newest - before.size(), newest);
    } else {
        xAxis->setRange(before);
    }
    yAxis->setRange(ValueRangeBelowLegend(ValueRange(shown_.values, shown_.bars)));
    FitCategoryLabels();
    if (firstReplotQueued_ && isVisible()) {
        // The chart's own first replot, queued when it was made, is still
        // to come (data before the window's first paint): it draws the chart
        // then, once, at the size the first layout gives it.
        fitAfterFirstReplot_ = true;
        return;
    }
    replot();
    // The first layout may show the axis wider or narrower than estimated.
    if (FitCategoryLabels()) {
        replot();
    }
}

int ChannelChartView::RecordAt(double x) const {
    const int rows = static_cast<int>(shown_.values.size());
    if (series_ == nullptr || rows == 0) {
        return 0;
    }
    const double key = std::clamp(xAxis->pixelToCoord(x), 1.0, static_cast<double>(rows));
    return static_cast<int>(std::lround(key));
}

int ChannelChartView::RecordUnder(const QPoint& pos) const {
    const int rows = static_cast<int>(shown_.values.size());
    if (series_ == nullptr || rows == 0 || !axisRect()->rect().contains(pos)) {
        return 0;
    }
    if (!shown_.bars) {
        const double distance = series_->selectTest(pos, false);
        return distance >= 0 && distance <= selectionTolerance() ? RecordAt(pos.x()) : 0;
    }
    // Every bar drawn within a few pixels of the pointer, the nearest first:
    // many bars may share one pixel column.
    const double x = pos.x();
    const int first = std::max(1, static_cast<int>(std::floor(xAxis->pixelToCoord(x - 3))));
    const int last = std::min(rows, static_cast<int>(std::ceil(xAxis->pixelToCoord(x + 3))));
    const double zero = yAxis->coordToPixel(0);
    int best = 0;
    double bestDistance = qInf();
    for (int r = first; r <= last; ++r) {
        const double value = shown_.values[static_cast<std::size_t>(r - 1)];
        if (!std::isfinite(value)) {
            continue;
        }
        const double top = std::min(zero, yAxis->coordToPixel(value)) - kPointerSlack;
        const double bottom = std::max(zero, yAxis->coordToPixel(value)) + kPointerSlack;
        const double centre = xAxis->coordToPixel(r);
        const double halfWidth =
            std::max(std::abs(xAxis->coordToPixel(r + 0.4) - centre), 0.5) + kPointerSlack;
        const double distance = std::abs(x - centre);
        if (pos.y() >= top && pos.y() <= bottom && distance <= halfWidth &&
            distance < bestDistance) {
            best = r;
            bestDistance = distance;
        }
    }
    return best;
}

QString ChannelChartView::PointText(const QPoint& pos) const {
    const int r = RecordUnder(pos);
    if (r == 0) {
        return {};
    }
    QString time = shown_.Label(r);
    // The date too, where the record's time gives one.
    if (r <= shown_.rxTimes.size() && shown_.rxTimes[r - 1].size() >= 10 && !time.isEmpty()) {
        time = shown_.rxTimes[r - 1].first(10) + u' ' + time + QStringLiteral(" UTC");
    }
    QString value = QString::number(shown_.values[static_cast<std::size_t>(r - 1)], 'g', 10);
    if (!shown_.unit.isEmpty()) {
        value += u' ' + shown_.unit;
    }
    return tr("Record %1 at %2: %3").arg(r).arg(time, value);
}

bool ChannelChartView::event(QEvent* event) {
    // Over a bar or a point the record's tooltip wins over the chart's own.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = PointText(help->pos());
        QToolTip::showText(help->globalPos(), text.isEmpty() ? toolTip() : text, this);
        return true;
    }
    return QCustomPlot::event(event);
}

void ChannelChartView::resizeEvent(QResizeEvent* event) {
    QCustomPlot::resizeEvent(event);
    if (FitCategoryLabels()) {
        replot(rpQueuedRefresh);
    }
}

void ChannelChartView::OnPointerMoved(QMouseEvent* event) {
    const QString text = PointText(event->pos());
    if (!text.isEmpty()) {
        QToolTip::showText(event->globalPosition().toPoint(), text, this, axisRect()->rect());
    } else if (QToolTip::isVisible() && QToolTip::text() != toolTip()) {
        QToolTip::hideText();  // a record's tooltip goes with the pointer
    }
}

void ChannelChartView::OnCategoryRangeChanged(const QCPRange& range) {
    if (series_ == nullptr) {
        return;
    }
    // Keep zoom and drag within the records.
    const QCPRange all = AllCategories();
    const double size = std::clamp(range.size(), std::min(kNarrowestRange, all.size()), all.size());
    const double lower = std::clamp(range.lower, all.lower, all.upper - size);
    if (lower != range.lower || lower + size != range.upper) {
        xAxis->setRange(lower, lower + size);  // comes back here within bounds
        return;
    }
    FitCategoryLabels();
}

QCPRange ChannelChartView::AllCategories() const {
    const auto rows = static_cast<double>(std::max<std::size_t>(shown_.values.size(), 1));
    return QCPRange(0.5, rows + 0.5);
}

double ChannelChartView::CategoryAxisPixels() const {
    const int laidOut = axisRect()->width();
    return laidOut > 1 ? laidOut : std::max(width() - kMarginEstimate, 1);
}

QCPRange ChannelChartView::ValueRangeBelowLegend(const QCPRange& range) const {
    const int laidOut = axisRect()->height();
    const double plotPixels = laidOut > 1 ? laidOut : std::max(height() - kMarginEstimate, 1);
    const QMargins inset = axisRect()->insetLayout()->margins();
    const double band = legend->minimumOuterSizeHint().height() + inset.top() + 2;
    if (band >= plotPixels / 2) {
        return range;
    }
    return QCPRange(range.lower, range.upper + band * range.size() / (plotPixels - band));
}

void ChannelChartView::ReserveBelowLabels(int pixels) {
    xAxis->setPadding(pixels);
}

bool ChannelChartView::FitCategoryLabels() {
    const int rows = static_cast<int>(shown_.values.size());
    if (series_ == nullptr || rows == 0) {
        return false;
    }
    const QCPRange view = xAxis->range();
    const double pixelsPerCategory = CategoryAxisPixels() / view.size();
    // The whole chart keeps its given spacing; zoomed in, the spacing is
    // the one the records in view would get, so the labels do not thin out
    // to one.
    int spacing = shown_.labelSpacing;
    if (spacing > 0 && view.size() < AllCategories().size() - 0.5) {
        spacing = CategorySpacing(static_cast<int>(std::lround(view.size())));
    }
    double rotation = 0;
    if (spacing > 0) {
        // Labels that would overlap stand upright.
        if (spacing * pixelsPerCategory < labelPixels_) {
            rotation = -90;
        }
    } else {
        spacing = std::max(1, static_cast<int>(std::ceil(labelPixels_ / pixelsPerCategory)));
    }
    bool changed = false;
    if (spacing != tickSpacing_) {
        tickSpacing_ = spacing;
        ticker_->clear();
        for (int r = 1; r <= rows; r += spacing) {
            ticker_->addTick(r, shown_.Label(r));
        }
        changed = true;
    }
    if (xAxis->tickLabelRotation() != rotation) {
        xAxis->setTickLabelRotation(rotation);
        changed = true;
    }
    return changed;
}

}  // namespace orventa
