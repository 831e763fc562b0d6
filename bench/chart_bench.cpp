// Chart redraw: ShowChart with a 10,000-record chart, then the widget painted
// at the main window's chart size, as after a channel click or a live frame.
// The chart window with six channels of 10,000 records, every value
// changing from record to record (the worst case): painted again after the
// time was moved (a drag, a key), and drawn anew as after a live frame.
// Beside them the chart window's opening, which only the menu entry pays.
// With the year archive that orventa_archive_bench builds in
// $ORVENTA_BENCH_CACHE: a year of one channel and of six from the archive,
// read and painted in a chart window opened on it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTime>
#include <cmath>

#include "decoding/record_store.h"
#include "ui/channel_chart_view.h"
#include "ui/chart_window.h"
#include "year_archive.h"
#include <qcustomplot.h>
#include <QDateTime>
#include <QFile>
#include <optional>
#include <memory>

namespace {

const int kChannels[] = {13, 16, 20, 40, 60, 80};

orventa::ChartData TenThousandRecords(bool bars) {
    constexpr int kRows = 10000;
    orventa::ChartData chart;
    chart.legend = QStringLiteral("Battery voltage");
    chart.bars = bars;
    chart.labelSpacing = 200;
    QRandomGenerator noise(42);
    const QTime start(6, 0, 0);
    for (int r = 0; r < kRows; ++r) {
        chart.values.push_back(7.4 + 0.5 * std::sin(r / 300.0) + 0.05 * noise.generateDouble());
        chart.rxTimes.push_back(QStringLiteral("2026-06-21 ") +
                                start.addSecs(r * 10).toString(QStringLiteral("HH:mm:ss")) +
                                QStringLiteral(".000"));
    }
    return chart;
}

void Redraw(benchmark::State& state, bool bars) {
    const orventa::ChartData chart = TenThousandRecords(bars);
    orventa::ChannelChartView view;
    view.resize(681, 305);
    view.ShowChart(chart);
    for (auto _ : state) {
        view.ShowChart(chart);  // rebuilds and replots
        QPixmap shown = view.grab();
        benchmark::DoNotOptimize(shown);
    }
}

void BM_ChartRedrawBars(benchmark::State& state) {
    Redraw(state, true);
}
void BM_ChartRedrawLine(benchmark::State& state) {
    Redraw(state, false);
}

BENCHMARK(BM_ChartRedrawBars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartRedrawLine)->Unit(benchmark::kMillisecond);

// 10,000 records in passes of 100 beacons 10 s apart, a pass every 100
// minutes; channels 13, 16, 20, 40, 60 and 80 random at every record.
std::unique_ptr<orventa::RecordStore> RandomRecords() {
    auto store = std::make_unique<orventa::RecordStore>();
    QRandomGenerator random(7);
    const QDateTime start(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC);
    for (int n = 1; n <= 10000; ++n) {
        const int pass = (n - 1) / 100;
        const QDateTime at = start.addSecs(pass * 6000 + ((n - 1) % 100) * 10);
        store->Slot(n).RxTime = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                                QStringLiteral(" UTC");
        for (int ch : kChannels) {
            store->Slot(n).Values[static_cast<std::size_t>(ch)] = random.generateDouble() * 100;
        }
    }
    store->RecordCount = 10000;
    return store;
}

std::unique_ptr<orventa::ChartWindow> SixChannels(const orventa::RecordStore& store) {
    auto charts = std::make_unique<orventa::ChartWindow>(store);
    charts->resize(1000, 600);
    for (int ch : kChannels) {
        charts->AddChannel(ch);
    }
    charts->show();
    return charts;
}

void BM_ChartWindowRepaintSixChannels(benchmark::State& state) {
    const auto store = RandomRecords();
    const auto charts = SixChannels(*store);
    QCustomPlot* plot = charts->Plot();
    double shift = 1;
    for (auto _ : state) {
        plot->xAxis->moveRange(shift);
        shift = -shift;
        plot->replot(QCustomPlot::rpImmediateRefresh);
        QPixmap shown = plot->grab();
        benchmark::DoNotOptimize(shown);
    }
}

void BM_ChartWindowRedrawSixChannels(benchmark::State& state) {
    const auto store = RandomRecords();
    const auto charts = SixChannels(*store);
    for (auto _ : state) {
        charts->Refresh();  // series read from the store, drawn, replotted
        QPixmap shown = charts->Plot()->grab();
        benchmark::DoNotOptimize(shown);
    }
}

void BM_ChartWindowOpen(benchmark::State& state) {
    const auto store = RandomRecords();
    for (auto _ : state) {
        orventa::ChartWindow charts(*store);
        charts.resize(1000, 600);
        charts.AddChannel(13);
        QPixmap shown = charts.grab();
        benchmark::DoNotOptimize(shown);
    }
}

// The year archive of orventa_archive_bench (built when not there yet).
std::optional<orventa::ArchiveTarget> YearArchive() {
    const QString path = orventa::bench::YearArchivePath(
        QStringLiteral("archive-year-500000.sqlite"), {{QStringLiteral("bench"), 0}});
    if (path.isEmpty()) {
        return std::nullopt;
    }
    orventa::ArchiveTarget target;
    target.path = path;
    return target;
}

void ArchiveYear(benchmark::State& state, std::initializer_list<int> channels) {
    const auto target = YearArchive();
    if (!target) {
        state.SkipWithError("the year archive cannot be built");
        return;
    }
    const orventa::RecordStore store;
    for (auto _ : state) {
        // A window opened anew on the archive each time: nothing is kept.
        orventa::ChartWindow charts(store);
        charts.resize(1000, 600);
        charts.UseArchive(target);
        for (int ch : channels) {
            charts.AddChannel(ch);
        }
        if (!charts.ShowArchive(true)) {
            state.SkipWithError(qPrintable(charts.Note()));
            return;
        }
        QPixmap shown = charts.Plot()->grab();
        benchmark::DoNotOptimize(shown);
    }
}

void BM_ChartWindowArchiveYearOneChannel(benchmark::State& state) {
    ArchiveYear(state, {13});
}
void BM_ChartWindowArchiveYearSixChannels(benchmark::State& state) {
    ArchiveYear(state, {13, 16, 20, 40, 60, 80});
}

BENCHMARK(BM_ChartWindowRepaintSixChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartWindowRedrawSixChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartWindowOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartWindowArchiveYearOneChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartWindowArchiveYearSixChannels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
