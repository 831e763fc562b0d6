#pragma once

#include <QString>

class QCustomPlot;

namespace orventa {

// Writes what the chart shows as a PNG picture, an SVG drawing or a PDF
// page, by the path's extension, at the chart's size on the screen. The
// file takes its name only when written whole. Returns why it could not be
// written, or an empty text.
QString ExportChartPicture(QCustomPlot& plot, const QString& path);

}  // namespace orventa
