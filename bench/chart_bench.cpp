// Chart redraw: ShowChart with a 10,000-record chart, then the widget painted
// at the main window's chart size, as after a channel click or a live frame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTime>
#include <cmath>

#include "ui/channel_chart_view.h"

namespace {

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
        chart.labels.push_back(start.addSecs(r * 10).toString(QStringLiteral("HH:mm:ss")));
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
