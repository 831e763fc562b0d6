/*
 * Paints hours of lowest and highest values as a filled band in a QCustomPlot chart and reports
 * the extents that axis rescaling asks for. SetHours replaces the list that the range queries and
 * draw read; it does not replot by itself. draw first folds the visible hours into one vertical
 * extent per pixel column, then paints runs of equal columns as rectangles. The key range and the
 * search for the first visible hour both rely on time order, which is not checked here.
 */
#include "hour_band.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orventa {

HourBand::HourBand(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPAbstractPlottable(keyAxis, valueAxis) {
    setSelectable(QCP::stNone);
}

void HourBand::SetHours(std::vector<Hour> hours) {
    hours_ = std::move(hours);
}

double HourBand::selectTest(const QPointF&, bool, QVariant*) const {
    return -1;  // the mean's line answers for the hour
}

QCPRange HourBand::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    foundRange = !hours_.empty();
    return foundRange ? QCPRange(hours_.front().from, hours_.back().to) : QCPRange();
}

// The key range passed in is ignored, so the answer covers all hours. Hours with a NaN bound are
// left out; if none remain, low stays above high and foundRange is false.
QCPRange HourBand::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (const Hour& hour : hours_) {
        if (!std::isnan(hour.low) && !std::isnan(hour.high)) {
            low = std::min(low, hour.low);
            high = std::max(high, hour.high);
        }
    }
    foundRange = low <= high;
    return foundRange ? QCPRange(low, high) : QCPRange();
}

void HourBand::draw(QCPPainter* painter) {
    const QCPAxis* key = keyAxis();
    const QCPAxis* value = valueAxis();
    if (key == nullptr || value == nullptr || hours_.empty()) {
        return;
    }
    const QCPRange view = key->range();
    const QRect clip = clipRect();
    // Each column of pixels from the highest to the lowest value of the
    // hours that reach into it.
    const int left = clip.left();
    const auto width = static_cast<std::size_t>(std::max(clip.width(), 1));
    std::vector<double> top(width, std::numeric_limits<double>::max());
    std::vector<double> bottom(width, std::numeric_limits<double>::lowest());
    // Bisects for the first hour ending at or after the left edge, so one that began before the
    // view still counts.
    auto first = std::lower_bound(hours_.begin(), hours_.end(), view.lower,
                                  [](const Hour& hour, double t) { return hour.to < t; });
    for (auto it = first; it != hours_.end() && it->from <= view.upper; ++it) {
        if (std::isnan(it->low) || std::isnan(it->high)) {
            continue;
        }
        double x0 = key->coordToPixel(it->from);
        double x1 = key->coordToPixel(it->to);
        if (x0 > x1) {
            std::swap(x0, x1);
        }
        const double y0 = value->coordToPixel(it->high);
        const double y1 = value->coordToPixel(it->low);
        const auto from = static_cast<long>(std::floor(x0)) - left;
        // The end is exclusive on a pixel boundary: 10.2 to 12.0 with left 0 fills columns 10 and
        // 11, and the next hour starts at 12. The max keeps a zero-width hour at one column.
        const auto to = std::max(from, static_cast<long>(std::ceil(x1)) - left - 1);
        for (long c = std::max(from, 0L); c <= std::min(to, static_cast<long>(width) - 1); ++c) {
            const auto column = static_cast<std::size_t>(c);
            top[column] = std::min({top[column], y0, y1});
            bottom[column] = std::max({bottom[column], y0, y1});
        }
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush());
    painter->setAntialiasing(false);
    // Columns of the same extent side by side make one rectangle.
    std::size_t c = 0;
    while (c < width) {
        // Still at the starting values: no hour reached this column, so it stays a gap.
        if (top[c] > bottom[c]) {
            ++c;
            continue;
        }
        std::size_t end = c + 1;
        while (end < width && top[end] == top[c] && bottom[end] == bottom[c]) {
            ++end;
        }
        // A flat hour with both bounds at 20.0 would get height 0; it is drawn one pixel high
        // instead.
        const double y = std::floor(top[c]);
        painter->drawRect(QRectF(left + static_cast<double>(c), y, static_cast<double>(end - c),
                                 std::max(1.0, std::ceil(bottom[c]) - y)));
        c = end;
    }
}

void HourBand::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush());
    painter->drawRect(rect);
}

}  // namespace orventa
