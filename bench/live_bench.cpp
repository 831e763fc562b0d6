// The live path as orventa-decode --live runs it, without a window: the CPU
// one received beacon costs, decoded and logged with the store filling up,
// and with the store full (the frame is logged, not stored).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "decoding/in_memory_main_window.h"
#include "sources/live_client.h"
#include "support/frames.h"

namespace {

void LiveBeacon(benchmark::State& state, int storedBefore) {
    orventa::RecordStore store;
    orventa::InMemoryMainWindow window(orventa::InMemoryMainWindow::DebugPane::Discard);
    QTemporaryDir logs;
    orventa::LiveKissClient client(store, window, logs.path());
    const QByteArray frame = orventa::testing::KissDataFrame(orventa::testing::SimulatedBeacon(7));
    for (int i = 1; i <= storedBefore; ++i) {
        store.Slot(i).RxTime = QStringLiteral("2021-02-03 09:00:00.000");
    }
    for (auto _ : state) {
        store.RecordCount = storedBefore;
        client.ReceiveBytes(frame);
    }
}

void BM_LiveBeaconStored(benchmark::State& state) {
    LiveBeacon(state, orventa::kRecordCapacity - 1);  // becomes record 10,000
}
BENCHMARK(BM_LiveBeaconStored)->Unit(benchmark::kMicrosecond);

void BM_LiveBeaconFullStore(benchmark::State& state) {
    LiveBeacon(state, orventa::kRecordCapacity);
}
BENCHMARK(BM_LiveBeaconFullStore)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
