// The real window (offscreen) under load: one live beacon arriving while
// 10,000 records are stored (decoding, the daily log, the grid, the counter
// and the chart redrawn over all records), and the import of a 10,000-frame
// KISS log with its debug pane, chart and record view.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "config/settings.h"
#include "decoding/beacon_decoder.h"
#include "decoding/channel_catalogue.h"
#include "decoding/channel_selection.h"
#include "sources/live_client.h"
#include "support/frames.h"
#include "ui/form1.h"

namespace {

void BM_LiveBeaconWithFullStore(benchmark::State& state) {
    orventa::RecordStore store;
    orventa::Settings settings;
    orventa::Form1 window(store, settings);
    orventa::InitChannelCatalogue(window);
    window.show();
    for (int i = 0; i < orventa::kRecordCapacity - 1; ++i) {
        store.CurrentRxTime = QStringLiteral("2021-02-03 09:00:00.000");
        orventa::DecodeBeaconFrame(store, window, orventa::testing::SimulatedBeacon(i));
    }
    orventa::SelectChannel(store, window, 18);
    QCoreApplication::processEvents();

    QTemporaryDir logs;
    orventa::LiveKissClient client(store, window, logs.path());
    const QByteArray frame = orventa::testing::KissDataFrame(orventa::testing::SimulatedBeacon(7));
    for (auto _ : state) {
        store.RecordCount = orventa::kRecordCapacity - 1;  // the new one is record 10,000
        client.ReceiveBytes(frame);
        QCoreApplication::processEvents();  // the window repaints
    }
    state.counters["records"] = store.RecordCount;
}
BENCHMARK(BM_LiveBeaconWithFullStore)->Unit(benchmark::kMillisecond);

void BM_WindowImportOfTenThousandFrames(benchmark::State& state) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("2021-02-03_orventa.kss"));
    {
        QFile file(log);
        file.open(QIODevice::WriteOnly);
        file.write(orventa::testing::SimulatedLog(orventa::kRecordCapacity));
    }
    orventa::RecordStore store;
    orventa::Settings settings;
    orventa::Form1 window(store, settings);
    orventa::InitChannelCatalogue(window);
    window.show();
    for (auto _ : state) {
        window.ImportFilesAtStart({log});
        QCoreApplication::processEvents();  // the debug pane and the window are painted
    }
    state.counters["records"] = store.RecordCount;
}
BENCHMARK(BM_WindowImportOfTenThousandFrames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
