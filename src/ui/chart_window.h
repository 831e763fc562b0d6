#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "archive/archive_target.h"
#include "chart_plot.h"

class QComboBox;
class QCustomPlot;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMouseEvent;
class QTimer;

namespace orventa {

class RecordStore;
class TelemetryArchive;

// The chart window: several channels over real time (UTC), each in its own
// colour and with its unit's value axis, records at their reception times,
// the line broken between passes; the limits as lines, the points beyond
// them marked and the crossings listed; minimum, maximum and mean of each
// channel in the range in view. It shows the records of the main window, or
// the archive over any range: its beacons when a few days are in view, each
// hour's mean within the band of its lowest and highest values beyond.
// Channels are added and removed from a list that a typed text filters. The
// wheel zooms and dragging moves the time axis, a drag with Shift held
// zooms into the box drawn; the view stays where it is while new records
// come, and follows them only while its right edge stands on the newest.
class ChartWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMostChannels = ChartPlot::kMostSeries;

    explicit ChartWindow(const RecordStore& store, QWidget* parent = nullptr);
    ~ChartWindow() override;

    // Adds a channel (0..100) to the chart; false when it is there already
    // or six are shown.
    bool AddChannel(int channel);
    void RemoveChannel(int channel);
    const QList<int>& Channels() const { return channels_; }

    // Draws the records again (new ones have come, or an import); from the
    // archive, reads the range again when it follows the newest.
    void Refresh();

    // The archive that "The archive" reads; none when it is off.
    void UseArchive(const std::optional<ArchiveTarget>& target);
    // Shows the archive (true) or the main window's records. False, with the
    // reason in Note(), when the archive cannot be read.
    bool ShowArchive(bool archive);
    bool ShowsArchive() const;
    // Whether the archive's hours (not its beacons) are drawn.
    bool ShowsHours() const { return loaded_.hourly; }

    // Shows this time range (seconds since 1970, UTC).
    void SetTimeRange(double from, double to);

    // What the chart shows, for the tests and the exports.
    QCustomPlot* Plot() const { return plot_; }
    QString StatsText() const;
    // The limit crossings in view, a line each, as listed.
    QStringList CrossingTexts() const;
    // The text the pointer shows at this position of the plot; empty when
    // no point is near.
    QString PointText(const QPoint& pos) const;
    // The record of the point nearest to the position, 0 when none is near
    // (or it is the archive's).
    int RecordNear(const QPoint& pos) const;
    // The last message of the window: a file written, or what failed.
    QString Note() const;

    // Writes what is shown as PNG, SVG or PDF, by the path's extension.
    // Empty, or why not.
    QString Export(const QString& path);
    // Writes the values in view of the channels shown as CSV: the rows of
    // orventa-decode with only those channels' columns. Empty, or why not.
    QString ExportCsv(const QString& path);

  protected:
    // Left and Right move the time a tenth of the view, + and - (or Up and
    // Down) zoom in and out around its middle, Home shows everything, End
    // moves to the newest.
    void keyPressEvent(QKeyEvent* event) override;

  signals:
    // A click on a point: the main window shows that record.
    void recordChosen(int record);

  private:
    // What the archive's series drawn cover.
    struct Loaded {
        bool valid = false;
        double from = 0;
        double to = 0;
        bool wideView = false;  // asked for a view of hours
        bool hourly = false;
    };
    void Rebuild();
    void DrawRecords();
    // Reads the archive's values around the view when they do not cover it.
    void LoadArchiveView(bool always);
    bool ReadArchiveSpan();
    void FollowNewest();
    void FillList(const QString& filter);
    void ShowStats();
    void SetNote(const QString& text);
    // The whole time of what is shown: the records, or the archive.
    std::optional<std::pair<double, double>> WholeTime() const;

    const RecordStore& store_;
    QComboBox* source_;
    QLineEdit* search_;
    QListWidget* list_;
    QCustomPlot* plot_;
    ChartPlot drawing_;
    QLabel* stats_;
    QLabel* note_;
    QListWidget* crossings_;
    QTimer* reload_;
    QList<int> channels_;
    std::optional<ArchiveTarget> archiveTarget_;
    std::unique_ptr<TelemetryArchive> archive_;
    std::optional<std::pair<double, double>> archiveSpan_;
    Loaded loaded_;
    RecordTimes times_;  // of the store's records, read once
    double newestShown_ = 0;  // the newest time at the last drawing
    bool followPending_ = false;  // new frames came while the archive is shown
};

}  // namespace orventa
