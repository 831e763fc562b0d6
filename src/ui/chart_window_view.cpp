// What the chart window says of the range in view: each channel's figures,
// the limit crossings, the point under the pointer, and its values as CSV.

#include <qcustomplot.h>

#include <QLabel>
#include <QListWidget>
#include <QSaveFile>
#include <algorithm>
#include <string>

#include "archive/telemetry_archive.h"
#include "chart_texts.h"
#include "chart_window.h"
#include "outputs/csv_export.h"
#include "decoding/record_store.h"

namespace orventa {

namespace {

// The crossings listed at most; a noisy channel beyond its limits all day
// would otherwise fill the list with thousands.
constexpr int kMostCrossingsListed = 500;
constexpr double kHalfHour = kHourSeconds / 2;

// An hour's point stands at its middle, so half an hour is taken off: 14:30 becomes 14:00, and the
// first 13 characters, "2026-06-21 14", get ":00 UTC" added.
QString HourText(double middle) {
    return UtcText(middle - kHalfHour).left(13) + QStringLiteral(":00 UTC");
}

// Begins with the time, year first and at fixed width, so that sorting the lines as text sorts
// them by time. A series with a spread holds hours; a single point names its record only when it
// has a number above 0.
QString CrossingText(const TimeSeries& series, const LimitCrossing& crossing) {
    const TimePoint& point = crossing.point;
    const QString when = !series.spread.empty() ? QStringLiteral("Hour from ") + HourText(point.seconds)
                         : point.record > 0
                             ? QStringLiteral("%1 UTC  #%2").arg(UtcText(point.seconds)).arg(point.record)
                             : UtcText(point.seconds) + QStringLiteral(" UTC");
    // One call fills all five places in a single pass, so a percent sign within a unit or a
    // verdict is not taken for a place to fill.
    return QStringLiteral("%1  %2 %3%4: %5")
        .arg(when, ChartCaption(series.channel), ChartFigure(point.value), UnitAfter(series.channel),
             crossing.verdict.text);
}

}  // namespace

// Rebuilds the figures and the crossings from the drawn series and the range in view. It has to
// run after both a new drawing and a change of range; the items of the former list are deleted
// here.
void ChartWindow::ShowStats() {
    const QString text = StatsText();
    stats_->setText(text.isEmpty() ? QStringLiteral("Tick channels in the list to draw them.") : text);
    crossings_->clear();
    const QCPRange range = plot_->xAxis->range();
    for (const TimeSeries& series : drawing_.Series()) {
        for (const LimitCrossing& crossing :
             CrossingsInRange(series, store_.Limits, range.lower, range.upper)) {
            // The limit holds for all channels together, in the order they are drawn and before
            // the sorting: when the first channel alone fills it, each later one stops at its
            // first crossing.
            if (crossings_->count() >= kMostCrossingsListed) {
                break;
            }
            auto* item = new QListWidgetItem(CrossingText(series, crossing), crossings_);
            // The click handler reads both: the record number for the main window's records, the
            // time for the archive.
            item->setData(Qt::UserRole, crossing.point.record);
            item->setData(Qt::UserRole + 1, crossing.point.seconds);
            item->setForeground(crossing.verdict.level == LimitLevel::Alarm ? ChartPlot::AlarmColor()
                                                                            : QColor(150, 100, 0));
        }
    }
    crossings_->sortItems();  // by time: each line begins with it
    crossings_->setVisible(crossings_->count() > 0);
}

QStringList ChartWindow::CrossingTexts() const {
    QStringList texts;
    for (int i = 0; i < crossings_->count(); ++i) {
        texts << crossings_->item(i)->text();
    }
    return texts;
}

// Gives a line for each drawn series, such as "Battery voltage: min 7.1 V, max 8.2 V, mean 7.6 V
// (240 records in view)". A series without a point in the range keeps its line, and the text is
// empty only when no series is drawn.
QString ChartWindow::StatsText() const {
    const QCPRange range = plot_->xAxis->range();
    const QString what = !archive_         ? QStringLiteral("records in view")
                         : loaded_.hourly ? QStringLiteral("beacons in view, from hourly figures")
                                          : QStringLiteral("beacons in view");
    QStringList lines;
    for (const TimeSeries& series : drawing_.Series()) {
        const QString after = UnitAfter(series.channel);
        const std::optional<RangeStats> stats = StatsInRange(series, range.lower, range.upper);
        lines << (stats ? QStringLiteral("%1: min %2%5, max %3%5, mean %4%5 (%6 %7)")
                              .arg(ChartCaption(series.channel), ChartFigure(stats->minimum),
                                   ChartFigure(stats->maximum), ChartFigure(stats->mean), after)
                              .arg(stats->count)
                              .arg(what)
                        : QStringLiteral("%1: nothing in view").arg(ChartCaption(series.channel)));
    }
    return lines.join(u'\n');
}

QString ChartWindow::PointText(const QPoint& pos) const {
    const auto near = drawing_.NearestPoint(pos);
    if (!near) {
        return {};
    }
    const TimeSeries& series = drawing_.Series()[near->series];
    const TimePoint& point = series.points[near->point];
    const int channel = series.channel;
    if (!series.spread.empty()) {
        // Where there is a spread it runs parallel to the points, so one index serves both.
        const Spread& spread = series.spread[near->point];
        return QStringLiteral("Hour from %1, %2 beacons\n%3: mean %4%7, min %5%7, max %6%7")
            .arg(HourText(point.seconds))
            .arg(spread.count)
            .arg(ChartCaption(channel), ChartFigure(point.value), ChartFigure(spread.low),
                 ChartFigure(spread.high), UnitAfter(channel));
    }
    const QString value = QStringLiteral("%1 UTC\n%2: %3%4")
                              .arg(UtcText(point.seconds), ChartCaption(channel),
                                   ChartFigure(point.value), UnitAfter(channel));
    return point.record > 0 ? QStringLiteral("#%1  ").arg(point.record) + value : value;
}

int ChartWindow::RecordNear(const QPoint& pos) const {
    const auto near = drawing_.NearestPoint(pos);
    return near ? drawing_.Series()[near->series].points[near->point].record : 0;
}

// Writes through QSaveFile, which puts the rows in a temporary file and replaces the target only
// at commit; a failure on the way leaves a file already there as it was.
QString ChartWindow::ExportCsv(const QString& path) {
    if (channels_.isEmpty()) {
        return QStringLiteral("Tick a channel first: there are no values to save");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    }
    const QCPRange range = plot_->xAxis->range();
    const std::vector<int> channels(channels_.begin(), channels_.end());
    // A short write counts as a failure, so the rows are not taken as written when the disk is
    // full.
    const CsvSink sink = [&file](const std::string& slice) {
        return file.write(slice.data(), static_cast<qint64>(slice.size())) ==
               static_cast<qint64>(slice.size());
    };
    bool written = false;
    QString reason;
    if (archive_) {
        // Asks the archive by the range in view and does not use the drawn series, which may hold
        // hourly means.
        written = archive_->RangeCsv(UtcText(range.lower), UtcText(range.upper), sink, channels);
        reason = archive_->Error();
    } else {
        // The records in view, in the store's numbering as orventa-decode
        // gives it.
        std::vector<int> records;
        if (!drawing_.Series().empty()) {
            // The first series' points decide which records are written; the values of all chosen
            // channels then come from the store's record itself.
            for (const TimePoint& point : drawing_.Series().front().points) {
                if (point.seconds >= range.lower && point.seconds <= range.upper) {
                    records.push_back(point.record);
                }
            }
        }
        // The rows go by record number, whatever order the points stand in. A view without records
        // still gives the header line.
        std::sort(records.begin(), records.end());
        std::string out = CsvHeader(channels);
        for (int n : records) {
            AppendCsvValueRow(out, n, store_.Slot(n).RxTime, store_.Slot(n).Values, channels);
        }
        written = sink(out);
    }
    // commit is tried only when all rows were written. The reason is read before cancelWriting;
    // the archive's own message comes first and the file's error stands in when there is none.
    if (!written || !file.commit()) {
        if (reason.isEmpty()) {
            reason = file.errorString();
        }
        file.cancelWriting();
        return QStringLiteral("%1 could not be written: %2").arg(path, reason);
    }
    return {};
}

}  // namespace orventa
