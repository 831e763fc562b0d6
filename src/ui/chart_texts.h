#pragma once

#include <QString>

namespace orventa {

// The texts the chart window gives a channel and a value.

// "Battery voltage", "V", and for the legend "Battery voltage [V]".
QString ChartCaption(int channel);
QString ChartUnit(int channel);
QString ChartLegend(int channel);
// Six significant digits: what a chart can show apart.
QString ChartFigure(double value);
// " V", or nothing for a channel without a unit.
QString UnitAfter(int channel);
// "2026-06-21 14:02:17.350" of seconds since 1970 (UTC).
QString UtcText(double seconds);

}  // namespace orventa
