// One live beacon arriving while 10,000 records are stored, in the real
// window (offscreen): decoding, the daily log, the grid, the counter and the
// chart of the selected channel redrawn over all records.

#include <benchmark/benchmark.h>

#include <QApplication>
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
