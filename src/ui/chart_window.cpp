#include "chart_window.h"

#include <qcustomplot.h>

#include <QDateTime>
#include <QPdfWriter>
#include <QSaveFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "decoding/channel_catalogue.h"
#include "decoding/record_store.h"

namespace orventa {

namespace {

// Six colours told apart also in grey and by most colour-blind eyes.
const QColor kColors[ChartWindow::kMostChannels] = {
    QColor(0, 114, 178), QColor(213, 94, 0),  QColor(0, 158, 115),
    QColor(204, 121, 167), QColor(86, 180, 233), QColor(120, 94, 0)};
const QColor kWarningLine(230, 160, 0);
const QColor kAlarmLine(220, 0, 0);
// How near, in pixels, the pointer must come to a point to name it.
constexpr double kNearPixels = 8.0;
constexpr double kSecondsPerDay = 86400.0;

QString Caption(int channel) {
    return QString::fromLatin1(Channel(channel).caption).trimmed();
}

QString Unit(int channel) {
    return QString::fromLatin1(Channel(channel).unit);
}

QString Legend(int channel) {
    const QString unit = Unit(channel);
    return unit.isEmpty() ? Caption(channel) : Caption(channel) + QStringLiteral(" [") + unit + u']';
}

QString Figure(double value) {
    return QString::number(value, 'g', 6);
}

QString UtcText(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000)), Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The crossings listed at most; a noisy channel beyond its limits all day
// would otherwise fill the list with thousands.
constexpr int kMostCrossingsListed = 500;

QString CrossingText(int channel, const LimitCrossing& crossing) {
    const QString unit = Unit(channel);
    return QStringLiteral("%1 UTC  #%2  %3 %4%5: %6")
        .arg(UtcText(crossing.point.seconds))
        .arg(crossing.point.record)
        .arg(Caption(channel), Figure(crossing.point.value),
             unit.isEmpty() ? QString() : u' ' + unit, crossing.verdict.text);
}

}  // namespace

ChartWindow::ChartWindow(const RecordStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(store),
      search_(new QLineEdit(this)),
      list_(new QListWidget(this)),
      plot_(new QCustomPlot(this)),
      stats_(new QLabel(this)),
      crossings_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("ORVENTA telemetry over time"));
    setObjectName(QStringLiteral("ChartWindow"));
    resize(1000, 600);
    search_->setObjectName(QStringLiteral("ChannelSearch"));
    search_->setPlaceholderText(QStringLiteral("Find a channel (e.g. temp)"));
    search_->setClearButtonEnabled(true);
    list_->setObjectName(QStringLiteral("ChannelList"));
    list_->setToolTip(QStringLiteral("Tick up to six channels to draw"));
    plot_->setObjectName(QStringLiteral("TimeChart"));
    stats_->setObjectName(QStringLiteral("RangeStats"));
    stats_->setTextFormat(Qt::PlainText);
    stats_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* save = new QPushButton(QStringLiteral("Save picture…"), this);
    save->setObjectName(QStringLiteral("SaveChart"));
    save->setToolTip(QStringLiteral("Save what the chart shows as PNG or PDF"));
    connect(save, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save the chart"), QStringLiteral("orventa-chart.png"),
            QStringLiteral("PNG picture (*.png);;PDF document (*.pdf)"));
        if (!path.isEmpty()) {
            const QString problem = Export(path);
            stats_->setText(problem.isEmpty() ? path + QStringLiteral(" has been written")
                                              : problem);
        }
    });
    auto* side = new QVBoxLayout;
    side->addWidget(search_);
    side->addWidget(list_);
    side->addWidget(save);
    crossings_->setObjectName(QStringLiteral("LimitCrossings"));
    crossings_->setToolTip(QStringLiteral("Where values went beyond a limit in the view; a click "
                                          "shows the record"));
    crossings_->setMaximumHeight(90);
    crossings_->setVisible(false);
    connect(crossings_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        emit recordChosen(item->data(Qt::UserRole).toInt());
    });
    auto* right = new QVBoxLayout;
    right->addWidget(plot_, 1);
    right->addWidget(stats_);
    right->addWidget(crossings_);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(side);
    layout->addLayout(right, 1);
    list_->setFixedWidth(230);

    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeSpec(Qt::UTC);
    plot_->xAxis->setTicker(ticker);
    plot_->xAxis->setLabel(QStringLiteral("UTC"));
    plot_->legend->setVisible(true);
    plot_->legend->setBrush(QColor(255, 255, 255, 210));
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    plot_->setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->yAxis->setVisible(false);
    plot_->setMouseTracking(true);

    connect(search_, &QLineEdit::textChanged, this, &ChartWindow::FillList);
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int channel = item->data(Qt::UserRole).toInt();
        if (item->checkState() == Qt::Checked) {
            if (!channels_.contains(channel) && !AddChannel(channel)) {
                const QSignalBlocker block(list_);
                item->setCheckState(Qt::Unchecked);  // six are shown
            }
        } else {
            RemoveChannel(channel);
        }
    });
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        FitTimeFormat();
        ShowStats();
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

void ChartWindow::FillList(const QString& filter) {
    const QSignalBlocker block(list_);
    list_->clear();
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const QString text = QStringLiteral("%1  %2").arg(ch + 1).arg(Legend(ch));
        if (!filter.isEmpty() && !text.contains(filter, Qt::CaseInsensitive)) {
            continue;
        }
        auto* item = new QListWidgetItem(text, list_);
        item->setData(Qt::UserRole, ch);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(channels_.contains(ch) ? Qt::Checked : Qt::Unchecked);
    }
}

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

void ChartWindow::Refresh() {
    Rebuild();
}

QCPAxis* ChartWindow::AxisForUnit(const QString& unit) {
    if (QCPAxis* axis = unitAxes_.value(unit)) {
        return axis;
    }
    // The first unit on the left, the second on the right, then alternating.
    const int index = static_cast<int>(unitAxes_.size());
    QCPAxis* axis = index == 0   ? plot_->yAxis
                    : index == 1 ? plot_->yAxis2
                                 : plot_->axisRect()->addAxis(index % 2 == 0 ? QCPAxis::atLeft
                                                                             : QCPAxis::atRight);
    axis->setVisible(true);
    axis->setLabel(unit.isEmpty() ? QStringLiteral("(no unit)") : unit);
    unitAxes_.insert(unit, axis);
    return axis;
}

void ChartWindow::Rebuild() {
    const bool drawnBefore = !shown_.isEmpty();
    const QCPRange before = plot_->xAxis->range();
    const bool atNewest = before.upper >= newestShown_ - 0.5;

    plot_->clearGraphs();
    plot_->clearItems();
    for (QCPAxis* axis : unitAxes_) {
        if (axis != plot_->yAxis && axis != plot_->yAxis2) {
            plot_->axisRect()->removeAxis(axis);
        }
    }
    unitAxes_.clear();
    plot_->yAxis->setVisible(false);
    plot_->yAxis2->setVisible(false);
    shown_.clear();

    double first = std::numeric_limits<double>::max();
    double newest = std::numeric_limits<double>::lowest();
    for (int i = 0; i < channels_.size(); ++i) {
        const int channel = channels_[i];
        Shown shown{channel, BuildTimeSeries(store_, channel), nullptr, nullptr};
        QCPAxis* axis = AxisForUnit(Unit(channel));
        shown.graph = plot_->addGraph(plot_->xAxis, axis);
        shown.graph->setName(Legend(channel));
        shown.graph->setPen(QPen(kColors[i], 1.5));
        shown.graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 3));
        QVector<QCPGraphData> data;
        data.reserve(static_cast<qsizetype>(shown.series.points.size() + shown.series.breaks.size()));
        std::size_t nextBreak = 0;
        for (std::size_t p = 0; p < shown.series.points.size(); ++p) {
            const TimePoint& point = shown.series.points[p];
            if (nextBreak < shown.series.breaks.size() && shown.series.breaks[nextBreak] == p) {
                // A gap: no line from the pass before.
                data.append(QCPGraphData(point.seconds - 1e-3, std::nan("")));
                ++nextBreak;
            }
            data.append(QCPGraphData(point.seconds, point.value));
            first = std::min(first, point.seconds);
            newest = std::max(newest, point.seconds);
        }
        shown.graph->data()->set(data, true);
        shown.graph->rescaleValueAxis(unitAxes_.size() > 1 && i > 0, true);

        // Limits: dashed lines, and the points beyond them in red.
        shown.beyond = plot_->addGraph(plot_->xAxis, axis);
        shown.beyond->removeFromLegend();
        shown.beyond->setLineStyle(QCPGraph::lsNone);
        shown.beyond->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(kAlarmLine, 1.5), Qt::NoBrush, 8));
        if (const auto& limit = store_.Limits.Of(channel)) {
            const std::pair<std::optional<double>, QColor> lines[] = {
                {limit->alarmLow, kAlarmLine},
                {limit->warningLow, kWarningLine},
                {limit->warningHigh, kWarningLine},
                {limit->alarmHigh, kAlarmLine}};
            for (const auto& [value, color] : lines) {
                if (!value) {
                    continue;
                }
                auto* line = new QCPItemStraightLine(plot_);
                line->point1->setAxes(plot_->xAxis, axis);
                line->point2->setAxes(plot_->xAxis, axis);
                line->point1->setCoords(0, *value);
                line->point2->setCoords(1, *value);
                line->setPen(QPen(color, 1, Qt::DashLine));
            }
            QVector<QCPGraphData> beyond;
            for (const TimePoint& point : shown.series.points) {
                if (store_.Limits.Judge(channel, point.value).level != LimitLevel::Normal) {
                    beyond.append(QCPGraphData(point.seconds, point.value));
                }
            }
            shown.beyond->data()->set(beyond, true);
        }
        shown_.append(std::move(shown));
    }
    // Every axis with room above and below its values.
    for (QCPAxis* axis : unitAxes_) {
        axis->scaleRange(1.1, axis->range().center());
    }

    if (newest >= first) {
        if (!drawnBefore || before.size() <= 0 || newestShown_ == 0) {
            plot_->xAxis->setRange(first - 1, newest + 1);
        } else if (atNewest) {
            // Following the newest records, as wide as before.
            plot_->xAxis->setRange(newest + 1 - before.size(), newest + 1);
        } else {
            plot_->xAxis->setRange(before);
        }
        newestShown_ = newest + 1;
        firstShown_ = first - 1;
    } else {
        newestShown_ = 0;
    }
    FitTimeFormat();
    ShowStats();
    plot_->replot();
}

void ChartWindow::FitTimeFormat() {
    auto ticker = plot_->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    if (!ticker) {
        return;
    }
    const QCPRange range = plot_->xAxis->range();
    // A date wherever the span crosses midnight.
    const bool days = std::floor(range.lower / kSecondsPerDay) != std::floor(range.upper / kSecondsPerDay);
    ticker->setDateTimeFormat(days ? QStringLiteral("yyyy-MM-dd\nHH:mm") : QStringLiteral("HH:mm:ss"));
}

void ChartWindow::ShowStats() {
    const QString text = StatsText();
    stats_->setText(text.isEmpty() ? QStringLiteral("Tick channels in the list to draw them.") : text);
    crossings_->clear();
    const QCPRange range = plot_->xAxis->range();
    for (const Shown& shown : shown_) {
        for (const LimitCrossing& crossing :
             CrossingsInRange(shown.series, store_.Limits, range.lower, range.upper)) {
            if (crossings_->count() >= kMostCrossingsListed) {
                break;
            }
            auto* item = new QListWidgetItem(CrossingText(shown.channel, crossing), crossings_);
            item->setData(Qt::UserRole, crossing.point.record);
            item->setForeground(crossing.verdict.level == LimitLevel::Alarm ? kAlarmLine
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

QString ChartWindow::StatsText() const {
    const QCPRange range = plot_->xAxis->range();
    QStringList lines;
    for (const Shown& shown : shown_) {
        const QString unit = Unit(shown.channel);
        const QString after = unit.isEmpty() ? QString() : u' ' + unit;
        const std::optional<RangeStats> stats = StatsInRange(shown.series, range.lower, range.upper);
        lines << (stats ? QStringLiteral("%1: min %2%5, max %3%5, mean %4%5 (%6 records in view)")
                              .arg(Caption(shown.channel), Figure(stats->minimum),
                                   Figure(stats->maximum), Figure(stats->mean), after)
                              .arg(stats->count)
                        : QStringLiteral("%1: no record in view").arg(Caption(shown.channel)));
    }
    return lines.join(u'\n');
}

const ChartWindow::Shown* ChartWindow::NearestPoint(const QPoint& pos, std::size_t& index) const {
    const Shown* nearest = nullptr;
    double best = kNearPixels;
    for (const Shown& shown : shown_) {
        const QCPAxis* axis = shown.graph->valueAxis();
        for (std::size_t i = 0; i < shown.series.points.size(); ++i) {
            const TimePoint& point = shown.series.points[i];
            const double dx = plot_->xAxis->coordToPixel(point.seconds) - pos.x();
            if (std::abs(dx) > best) {
                continue;
            }
            const double dy = axis->coordToPixel(point.value) - pos.y();
            const double distance = std::hypot(dx, dy);
            if (distance <= best) {
                best = distance;
                nearest = &shown;
                index = i;
            }
        }
    }
    return nearest;
}

QString ChartWindow::PointText(const QPoint& pos) const {
    std::size_t index = 0;
    const Shown* shown = NearestPoint(pos, index);
    if (shown == nullptr) {
        return {};
    }
    const TimePoint& point = shown->series.points[index];
    const QString unit = Unit(shown->channel);
    return QStringLiteral("#%1  %2 UTC\n%3: %4%5")
        .arg(point.record)
        .arg(UtcText(point.seconds), Caption(shown->channel), Figure(point.value),
             unit.isEmpty() ? QString() : u' ' + unit);
}

int ChartWindow::RecordNear(const QPoint& pos) const {
    std::size_t index = 0;
    const Shown* shown = NearestPoint(pos, index);
    return shown == nullptr ? 0 : shown->series.points[index].record;
}

void ChartWindow::keyPressEvent(QKeyEvent* event) {
    QCPAxis* time = plot_->xAxis;
    const QCPRange range = time->range();
    const double step = range.size() / 10;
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
            if (newestShown_ > firstShown_) {
                time->setRange(firstShown_, newestShown_);
            }
            break;
        case Qt::Key_End:
            time->setRange(newestShown_ - range.size(), newestShown_);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    plot_->replot();
}

QString ChartWindow::Export(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != u"png" && suffix != u"pdf") {
        return QStringLiteral("%1: only .png and .pdf can be written").arg(path);
    }
    // Written whole before it takes the name, as every file of the program.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    }
    bool drawn = false;
    if (suffix == u"png") {
        drawn = plot_->toPixmap().save(&file, "PNG");
    } else {
        QPdfWriter pdf(&file);
        pdf.setResolution(72);  // a unit of the drawing is a point of the page
        pdf.setPageSize(QPageSize(QSizeF(plot_->width(), plot_->height()), QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        pdf.setCreator(QStringLiteral("orventa-telemetry"));
        QCPPainter painter(&pdf);
        plot_->toPainter(&painter, plot_->width(), plot_->height());
        drawn = painter.end();
    }
    if (!drawn || !file.commit()) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                     : QStringLiteral("drawing failed");
        file.cancelWriting();
        return QStringLiteral("%1 could not be written: %2").arg(path, reason);
    }
    return {};
}

}  // namespace orventa
