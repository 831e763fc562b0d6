/*
 * Builds the window, wires its controls together and draws the store's records. A tick in the list
 * goes through AddChannel or RemoveChannel, which change channels_, refill the list and call
 * Rebuild; whether archive_ is set decides there between DrawRecords and a read of the archive. A
 * change of the time axis updates the figures at once and leaves the archive's read to the reload_
 * timer. channels_ decides what is drawn, and the ticks are made from it anew at each filling.
 */
#include "chart_window.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <utility>

#include "archive/telemetry_archive.h"
#include "chart_export.h"
#include "chart_texts.h"
#include "decoding/channel_catalogue.h"
#include "decoding/record_store.h"

namespace orventa {

namespace {

// The save dialogs' names for what they write, and the extension a name
// typed without one gets.
QString AskPath(QWidget* parent, const QString& title, const QString& proposed,
                const QStringList& filters) {
    QString chosen;
    QString path = QFileDialog::getSaveFileName(parent, title, proposed,
                                                filters.join(QStringLiteral(";;")), &chosen);
    // An empty path means the dialog was cancelled; it goes back as it is, and the callers then
    // write nothing.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
        // "PNG picture (*.png)" gives ".png".
        const qsizetype star = chosen.indexOf(QStringLiteral("(*"));
        if (star >= 0) {
            // In "PNG picture (*.png)" the opening bracket stands at 12 and the closing one at 18,
            // so 18 - 12 - 2 = 4 characters are taken from position 14.
            path += chosen.mid(star + 2, chosen.indexOf(u')', star) - star - 2);
        }
    }
    return path;
}

}  // namespace

// drawing_ is built from plot_, so plot_ has to stay declared before it in the class: members are
// initialised in that order, not in the order of this list.
ChartWindow::ChartWindow(const RecordStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(store),
      source_(new QComboBox(this)),
      search_(new QLineEdit(this)),
      list_(new QListWidget(this)),
      plot_(new QCustomPlot(this)),
      drawing_(plot_),
      stats_(new QLabel(this)),
      note_(new QLabel(this)),
      crossings_(new QListWidget(this)),
      reload_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("ORVENTA telemetry over time"));
    setObjectName(QStringLiteral("ChartWindow"));
    resize(1000, 600);
    source_->setObjectName(QStringLiteral("ChartSource"));
    // The order matters: index 0 is the records and index 1 the archive, both for the handler of
    // currentIndexChanged and where ShowArchive sets the box itself.
    source_->addItem(QStringLiteral("Records of the main window"));
    source_->addItem(QStringLiteral("The archive, any range"));
    source_->setToolTip(QStringLiteral("Draw the records the main window holds, or the "
                                       "archive: its beacons over a few days, each hour's "
                                       "mean and range over longer times"));
    search_->setObjectName(QStringLiteral("ChannelSearch"));
    search_->setPlaceholderText(QStringLiteral("Find a channel (e.g. temp)"));
    search_->setClearButtonEnabled(true);
    list_->setObjectName(QStringLiteral("ChannelList"));
    list_->setToolTip(QStringLiteral("Tick up to six channels to draw"));
    plot_->setObjectName(QStringLiteral("TimeChart"));
    stats_->setObjectName(QStringLiteral("RangeStats"));
    stats_->setTextFormat(Qt::PlainText);
    stats_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note_->setObjectName(QStringLiteral("ChartNote"));
    // The note carries paths and error messages; as plain text a "<" in them is shown and not read
    // as markup.
    note_->setTextFormat(Qt::PlainText);
    note_->setVisible(false);

    auto* savePicture = new QPushButton(QStringLiteral("Save picture…"), this);
    savePicture->setObjectName(QStringLiteral("SaveChart"));
    savePicture->setToolTip(QStringLiteral("Save what the chart shows as PNG, SVG or PDF"));
    connect(savePicture, &QPushButton::clicked, this, [this] {
        const QString path = AskPath(this, QStringLiteral("Save the chart"),
                                     QStringLiteral("orventa-chart.png"),
                                     {QStringLiteral("PNG picture (*.png)"),
                                      QStringLiteral("SVG drawing (*.svg)"),
                                      QStringLiteral("PDF document (*.pdf)")});
        if (!path.isEmpty()) {
            const QString problem = Export(path);
            SetNote(problem.isEmpty() ? path + QStringLiteral(" has been written") : problem);
        }
    });
    auto* saveValues = new QPushButton(QStringLiteral("Save values…"), this);
    saveValues->setObjectName(QStringLiteral("SaveChartValues"));
    saveValues->setToolTip(QStringLiteral("Save the values in view of the channels shown as CSV"));
    connect(saveValues, &QPushButton::clicked, this, [this] {
        const QString path = AskPath(this, QStringLiteral("Save the values in view"),
                                     QStringLiteral("orventa-chart.csv"),
                                     {QStringLiteral("CSV file (*.csv)")});
        if (!path.isEmpty()) {
            const QString problem = ExportCsv(path);
            SetNote(problem.isEmpty() ? path + QStringLiteral(" has been written") : problem);
        }
    });
    auto* side = new QVBoxLayout;
    side->addWidget(source_);
    side->addWidget(search_);
    side->addWidget(list_);
    side->addWidget(savePicture);
    side->addWidget(saveValues);
    crossings_->setObjectName(QStringLiteral("LimitCrossings"));
    crossings_->setToolTip(QStringLiteral("Where values went beyond a limit in the view; a click "
                                          "shows the record"));
    crossings_->setMaximumHeight(90);
    crossings_->setVisible(false);
    connect(crossings_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (ShowsArchive()) {
            // The archive's crossing: the hour around it, beacon by beacon.
            const double seconds = item->data(Qt::UserRole + 1).toDouble();
            // The seconds are copied out first because item does not outlive this call: the new
            // range runs ShowStats, which clears the list and deletes its items. A crossing at
            // 7200 s gives the view 5400 to 9000.
            SetTimeRange(seconds - 1800, seconds + 1800);
        } else {
            emit recordChosen(item->data(Qt::UserRole).toInt());
        }
    });
    auto* right = new QVBoxLayout;
    right->addWidget(plot_, 1);
    right->addWidget(stats_);
    right->addWidget(note_);
    right->addWidget(crossings_);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(side);
    layout->addLayout(right, 1);
    list_->setFixedWidth(230);
    source_->setFixedWidth(230);

    plot_->setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);
    // Only the time axis answers to the wheel and the drag; the value axes keep their ranges.
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    // Moves with no button held have to arrive too, since the text at the pointer comes from them.
    plot_->setMouseTracking(true);
    // A click on the chart gives it the keys (the search field would take
    // +, - and the arrows), and it has them when the window opens.
    plot_->setFocusPolicy(Qt::StrongFocus);
    plot_->setFocus();

    reload_->setSingleShot(true);
    // Starting a running timer begins its interval again, so ten wheel steps 50 ms apart lead to
    // one read, 150 ms after the last.
    reload_->setInterval(150);  // once the wheel or the drag has settled
    connect(reload_, &QTimer::timeout, this, [this] {
        // One timer serves both a moved view and new frames. When both wait, FollowNewest alone
        // runs: once it has the archive's span it reads the view unconditionally, which covers the
        // move as well. The flag is cleared in the same step, so the next timeout is an ordinary
        // one again.
        if (std::exchange(followPending_, false)) {
            FollowNewest();
        } else {
            LoadArchiveView(false);
        }
    });
    // Connected after the entries are added, as adding the first one already changes the current
    // index.
    connect(source_, &QComboBox::currentIndexChanged, this,
            [this](int index) { ShowArchive(index == 1); });
    connect(search_, &QLineEdit::textChanged, this, &ChartWindow::FillList);
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // The number is taken before anything else, because a successful AddChannel or
        // RemoveChannel refills the list and deletes item.
        const int channel = item->data(Qt::UserRole).toInt();
        if (item->checkState() == Qt::Checked) {
            if (!channels_.contains(channel) && !AddChannel(channel)) {
                // AddChannel refuses before it touches the list, so item still exists here.
                // Unticking it with signals on would bring this handler up a second time.
                const QSignalBlocker block(list_);
                item->setCheckState(Qt::Unchecked);  // six are shown
            }
        } else {
            RemoveChannel(channel);
        }
    });
    // Runs for each real change of the range, whether by wheel, drag, key or setRange. Code that
    // changes the range with the axis' signals blocked has to see to the time format, the figures
    // and the archive's read itself.
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        drawing_.FitTimeFormat();
        ShowStats();
        if (archive_) {
            reload_->start();
        }
    });
    // QCustomPlot emits this signal before it handles the press itself, so the mode set here
    // already holds for the drag that begins with it.
    connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
        // With Shift held a drag draws the box to zoom into.
        plot_->setSelectionRectMode(event->modifiers() & Qt::ShiftModifier ? QCP::srmZoom
                                                                          : QCP::srmNone);
    });
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        const QString text = PointText(event->pos());
        if (!text.isEmpty()) {
            QToolTip::showText(event->globalPosition().toPoint(), text, plot_);
        } else {
            QToolTip::hideText();
        }
    });
    connect(plot_, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* event) {
        // A click, not the end of a drag.
        if (event->button() == Qt::LeftButton) {
            if (const int record = RecordNear(event->pos()); record > 0) {
                emit recordChosen(record);
            }
        }
    });
    FillList({});
    ShowStats();
}

// Defined here and not in the header, where TelemetryArchive is only declared: unique_ptr needs
// the whole type to delete it.
ChartWindow::~ChartWindow() = default;

// Refills the list with the channels whose line contains the filter, in any case. A ticked channel
// that the filter hides stays in channels_ and on the chart, and has its tick again when it comes
// back.
void ChartWindow::FillList(const QString& filter) {
    // Without the block, setting the data and ticks below would reach the itemChanged handler,
    // which adds and removes channels and refills this very list.
    const QSignalBlocker block(list_);
    list_->clear();
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // People see numbers from 1, the code counts from 0: channel 0 is listed as "1". The
        // number is part of the text searched, so typing it finds the channel too.
        const QString text = QStringLiteral("%1  %2").arg(ch + 1).arg(ChartLegend(ch));
        if (!filter.isEmpty() && !text.contains(filter, Qt::CaseInsensitive)) {
            continue;
        }
        auto* item = new QListWidgetItem(text, list_);
        item->setData(Qt::UserRole, ch);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(channels_.contains(ch) ? Qt::Checked : Qt::Unchecked);
    }
}

// The checks come before any change, so a refusal leaves list and chart as they were. The list is
// refilled because the call may come from outside it, and the tick has to appear then as well.
bool ChartWindow::AddChannel(int channel) {
    if (channel < 0 || channel >= kChannelCount || channels_.contains(channel) ||
        channels_.size() >= kMostChannels) {
        return false;
    }
    channels_.append(channel);
    FillList(search_->text());
    Rebuild();
    return true;
}

void ChartWindow::RemoveChannel(int channel) {
    if (channels_.removeAll(channel) > 0) {
        FillList(search_->text());
        Rebuild();
    }
}

void ChartWindow::Rebuild() {
    if (archive_) {
        // The channels have changed but the range has not, so the read is forced; the check for a
        // covered view would otherwise skip it.
        LoadArchiveView(true);
    } else {
        DrawRecords();
    }
}

// Draws the store's records and chooses the view. With 1000 to 1600 in view and 1600 as
// newestShown_, a record at 1629 moves the view to 1030 to 1630; had the user dragged back to 900
// to 1500, it would stay there.
void ChartWindow::DrawRecords() {
    const bool drawnBefore = !drawing_.Series().empty();
    const QCPRange before = plot_->xAxis->range();
    // Judged before newestShown_ is replaced below. Half a second of slack still counts as
    // standing on the newest.
    const bool atNewest = before.upper >= newestShown_ - 0.5;

    times_.Update(store_);
    drawing_.Draw(BuildTimeSeries(store_, std::vector<int>(channels_.begin(), channels_.end()), times_),
                  store_.Limits);
    if (const auto extent = drawing_.Extent()) {
        // A second is left free on either side, which also gives a single record a view with a
        // width: one at 100 s is shown from 99 to 101.
        const double first = extent->first - 1;
        const double newest = extent->second + 1;
        if (!drawnBefore || before.size() <= 0 || newestShown_ == 0) {
            plot_->xAxis->setRange(first, newest);
        } else if (atNewest) {
            // Following the newest records, as wide as before.
            plot_->xAxis->setRange(newest - before.size(), newest);
        } else {
            plot_->xAxis->setRange(before);
        }
        newestShown_ = newest;
    } else {
        // With nothing drawn the next drawing starts over and shows its whole time.
        newestShown_ = 0;
    }
    // Needed even after setRange: when the range stays the same the axis sends no signal, yet the
    // series are new.
    drawing_.FitTimeFormat();
    ShowStats();
    plot_->replot();
}

std::optional<std::pair<double, double>> ChartWindow::WholeTime() const {
    // The archive's series cover only the surroundings of the view, so its whole time comes from
    // the span read from it and not from the drawing.
    return archive_ ? archiveSpan_ : drawing_.Extent();
}

void ChartWindow::SetTimeRange(double from, double to) {
    plot_->xAxis->setRange(from, to);
    // For the archive this shows the series already loaded in the new range; the read that the
    // range change has asked for follows when the timer runs out.
    plot_->replot();
}

void ChartWindow::SetNote(const QString& text) {
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
}

QString ChartWindow::Note() const {
    return note_->text();
}

void ChartWindow::keyPressEvent(QKeyEvent* event) {
    QCPAxis* time = plot_->xAxis;
    const QCPRange range = time->range();
    // For a view of 0 to 100 the step is 10: Right gives 10 to 110, plus gives 25 to 75 and minus
    // -50 to 150.
    const double step = range.size() / 10;
    const auto whole = WholeTime();
    switch (event->key()) {
        case Qt::Key_Left:
            time->setRange(range.lower - step, range.upper - step);
            break;
        case Qt::Key_Right:
            time->setRange(range.lower + step, range.upper + step);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Up:
            time->scaleRange(0.5, range.center());
            break;
        case Qt::Key_Minus:
        case Qt::Key_Down:
            time->scaleRange(2.0, range.center());
            break;
        case Qt::Key_Home:
            if (whole) {
                time->setRange(whole->first - 1, whole->second + 1);
            }
            break;
        case Qt::Key_End:
            if (whole) {
                // Keeps the view's width and puts its right edge a second after the newest, where
                // the view follows new data.
                time->setRange(whole->second + 1 - range.size(), whole->second + 1);
            }
            break;
        default:
            QWidget::keyPressEvent(event);
            // Keys not used here go to the base class and need no replot.
            return;
    }
    // Changing the range does not paint by itself.
    plot_->replot();
}

QString ChartWindow::Export(const QString& path) {
    return ExportChartPicture(*plot_, path);
}

}  // namespace orventa
