// The chart window's archive: opening it, reading the range in view, and
// following the newest beacons.

#include <qcustomplot.h>

#include <QComboBox>
#include <QTimer>

#include "archive/telemetry_archive.h"
#include "chart_window.h"
#include "decoding/record_store.h"
#include "trends/archive_trend.h"

namespace orventa {

// An archive in use is closed even when the target is the same, and the window goes back to the
// records; the new target is opened at the next ShowArchive(true).
void ChartWindow::UseArchive(const std::optional<ArchiveTarget>& target) {
    archiveTarget_ = target;
    if (archive_) {
        ShowArchive(false);
    }
}

bool ChartWindow::ShowsArchive() const {
    return archive_ != nullptr;
}

bool ChartWindow::ShowArchive(bool archive) {
    const auto showRecords = [this] {
        // The archive goes first: DrawRecords may change the range, and the range handler starts a
        // read as long as archive_ is set.
        archive_.reset();
        archiveSpan_.reset();
        loaded_ = {};
        // Puts the box back after a failed choice without calling ShowArchive again.
        const QSignalBlocker block(source_);
        source_->setCurrentIndex(0);
        // DrawRecords takes an empty drawing for a first one and so sets the range afresh.
        drawing_.Draw({}, store_.Limits);  // the whole time of the records anew
        DrawRecords();
    };
    if (!archive) {
        if (archive_) {
            SetNote({});
            showRecords();
        }
        return true;
    }
    if (archive_) {
        return true;
    }
    if (!archiveTarget_) {
        SetNote(QStringLiteral("The archive is off (ARCHIVE=off in conf.ini)"));
        showRecords();
        return false;
    }
    archive_ = std::make_unique<TelemetryArchive>();
    if (const QString reason = archive_->Open(*archiveTarget_, false); !reason.isEmpty()) {
        SetNote(QStringLiteral("The archive cannot be opened: ") + reason);
        showRecords();
        return false;
    }
    if (!ReadArchiveSpan()) {
        showRecords();
        return false;
    }
    {
        const QSignalBlocker block(source_);
        source_->setCurrentIndex(1);
    }
    SetNote(archiveSpan_ ? QString() : QStringLiteral("The archive holds no beacon yet"));
    if (archiveSpan_) {
        // The read follows directly below, so the range change must not start the timer for a
        // second one.
        const QSignalBlocker block(plot_->xAxis);
        plot_->xAxis->setRange(archiveSpan_->first - 1, archiveSpan_->second + 1);
    }
    LoadArchiveView(true);
    return true;
}

bool ChartWindow::ReadArchiveSpan() {
    archiveSpan_ = archive_->BeaconSpan();
    // No span and no error is an empty archive, which counts as success; only an error makes this
    // fail.
    if (!archiveSpan_ && !archive_->Error().isEmpty()) {
        SetNote(QStringLiteral("The archive cannot be read: ") + archive_->Error());
        return false;
    }
    return true;
}

void ChartWindow::LoadArchiveView(bool always) {
    if (!archive_) {
        return;
    }
    const QCPRange view = plot_->xAxis->range();
    const bool wide = DetailFor(view.size()) == ArchiveDetail::Hours;
    // The detail is compared with what was asked for, not with what came back, so a view that got
    // another detail than it asked for is not read again and again.
    if (!always && loaded_.valid && view.lower >= loaded_.from && view.upper <= loaded_.to &&
        wide == loaded_.wideView) {
        return;
    }
    // A view's width on either side as well, so that a drag finds them.
    double from = view.lower - view.size();
    double to = view.upper + view.size();
    if (archiveSpan_) {
        // A view of 1000 to 1600 asks for 400 to 2200; with the archive's last beacon at 1700, to
        // becomes 1701.
        from = std::max(from, archiveSpan_->first - 1);
        to = std::min(to, archiveSpan_->second + 1);
    }
    const std::vector<int> channels(channels_.begin(), channels_.end());
    std::optional<ArchiveTrend> trend;
    // A view far outside the archive leaves from above to; nothing is read then and the chart is
    // emptied.
    if (!channels.empty() && from <= to) {
        trend = ReadArchiveTrend(*archive_, channels, from, to,
                                 wide ? ArchiveDetail::Hours : ArchiveDetail::Beacons);
        if (!trend) {
            SetNote(QStringLiteral("The archive cannot be read: ") + archive_->Error());
            // The former series and loaded_ stay as they were.
            return;
        }
    }
    drawing_.Draw(trend ? std::move(trend->series) : std::vector<TimeSeries>{}, store_.Limits);
    // The view counts as covered even where it reaches past the archive. With to at 1701 and the
    // view ending at 1900, 1900 is kept; otherwise the same view would never pass the check above.
    loaded_ = {true, std::min(from, view.lower), std::max(to, view.upper), wide,
               trend && trend->hourly};
    drawing_.FitTimeFormat();
    ShowStats();
    plot_->replot();
}

void ChartWindow::Refresh() {
    if (!archive_) {
        DrawRecords();
        return;
    }
    // Read once for a burst of frames.
    followPending_ = true;
    reload_->start();
}

void ChartWindow::FollowNewest() {
    // New beacons: the view follows them when its right edge stood on the
    // newest.
    const QCPRange view = plot_->xAxis->range();
    // Has to be worked out before ReadArchiveSpan replaces the span. With the newest at 1700 a
    // right edge of 1701 follows, and a new beacon at 1760 moves it to 1761.
    const bool atNewest = !archiveSpan_ || view.upper >= archiveSpan_->second + 0.5;
    if (!ReadArchiveSpan() || !archiveSpan_) {
        return;
    }
    if (atNewest) {
        const QSignalBlocker block(plot_->xAxis);
        plot_->xAxis->setRange(archiveSpan_->second + 1 - view.size(), archiveSpan_->second + 1);
    }
    LoadArchiveView(true);
}

}  // namespace orventa
