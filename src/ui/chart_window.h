#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include "trends/time_series.h"

class QCPAxis;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QListWidget;
class QKeyEvent;
class QMouseEvent;

namespace orventa {

class RecordStore;

// The chart window: several channels over real time (UTC), each in its own
// colour and with its unit's value axis, records at their reception times,
// the line broken between passes; the limits as lines, the points beyond
// them marked; minimum, maximum and mean of each channel in the range in
// view. Channels are added and removed from a list that a typed text
// filters. The wheel zooms and dragging moves the time axis; the view stays
// where it is while new records come, and follows them only while its right
// edge stands on the newest.
class ChartWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMostChannels = 6;

    explicit ChartWindow(const RecordStore& store, QWidget* parent = nullptr);

    // Adds a channel (0..100) to the chart; false when it is there already
    // or six are shown.
    bool AddChannel(int channel);
    void RemoveChannel(int channel);
    const QList<int>& Channels() const { return channels_; }

    // Draws the store's records again (new ones have come, or an import).
    void Refresh();

    // What the chart shows, for the tests and the export.
    QCustomPlot* Plot() const { return plot_; }
    QString StatsText() const;
    // The limit crossings in view, a line each, as listed.
    QStringList CrossingTexts() const;
    // The text the pointer shows at this position of the plot; empty when
    // no point is near.
    QString PointText(const QPoint& pos) const;
    // The record of the point nearest to the position, 0 when none is near.
    int RecordNear(const QPoint& pos) const;

    // Writes what is shown as PNG or PDF, by the path's extension. Empty, or
    // why not.
    QString Export(const QString& path);

  protected:
    // Left and Right move the time a tenth of the view, + and - (or Up and
    // Down) zoom in and out around its middle, Home shows every record, End
    // moves to the newest ones.
    void keyPressEvent(QKeyEvent* event) override;

  signals:
    // A click on a point: the main window shows that record.
    void recordChosen(int record);

  private:
    struct Shown {
        int channel;
        TimeSeries series;
        QCPGraph* graph;
        QCPGraph* beyond;  // the points beyond a limit
    };
    void Rebuild();
    void FillList(const QString& filter);
    QCPAxis* AxisForUnit(const QString& unit);
    void ShowStats();
    void FitTimeFormat();
    const Shown* NearestPoint(const QPoint& pos, std::size_t& index) const;

    const RecordStore& store_;
    QLineEdit* search_;
    QListWidget* list_;
    QCustomPlot* plot_;
    QLabel* stats_;
    QListWidget* crossings_;
    QList<int> channels_;
    QList<Shown> shown_;
    QMap<QString, QCPAxis*> unitAxes_;
    double newestShown_ = 0;  // the newest record's time at the last drawing
    double firstShown_ = 0;   // ... and the first's
};

}  // namespace orventa
