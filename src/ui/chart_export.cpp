/*
 * Picks a writer from the path's lower-cased extension and draws the live plot through it into one
 * shared QSaveFile. PNG goes through a pixmap, while SVG and PDF replay the plot's drawing through
 * a QCPPainter. All three branches report into one flag, which decides between commit and cancel
 * at the end.
 */
#include "chart_export.h"

#include <qcustomplot.h>

#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace orventa {

QString ExportChartPicture(QCustomPlot& plot, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != u"png" && suffix != u"svg" && suffix != u"pdf") {
        return QStringLiteral("%1: only .png, .svg and .pdf can be written").arg(path);
    }
    // Written whole before it takes the name, as every file of the program.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    }
    const int width = plot.width();
    const int height = plot.height();
    bool drawn = false;
    if (suffix == u"png") {
        drawn = plot.toPixmap().save(&file, "PNG");
    } else if (suffix == u"svg") {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setTitle(QStringLiteral("ORVENTA telemetry"));
        // The painter starts on the generator here, so size, view box and title must be set before
        // it.
        QCPPainter painter(&svg);
        plot.toPainter(&painter, width, height);
        drawn = painter.end();
    } else {
        QPdfWriter pdf(&file);
        pdf.setResolution(72);  // a unit of the drawing is a point of the page
        // An 800 by 600 pixel plot gives a page of 800 by 600 points.
        pdf.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        pdf.setCreator(QStringLiteral("orventa-telemetry"));
        QCPPainter painter(&pdf);
        plot.toPainter(&painter, width, height);
        // Ending the painter finishes the document in the file, so it must come before the commit.
        drawn = painter.end();
    }
    // A failed drawing skips the commit, so a file already at the path stays as it was.
    if (!drawn || !file.commit()) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                     : QStringLiteral("drawing failed");
        file.cancelWriting();
        return QStringLiteral("%1 could not be written: %2").arg(path, reason);
    }
    return {};
}

}  // namespace orventa
