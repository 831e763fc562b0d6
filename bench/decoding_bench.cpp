/*
 * Times the decoding of one fixed beacon frame into a record store, and the showing of a decoded
 * record in a window held in memory. The two decoding benchmarks share one loop and differ only in
 * the window they hand it, so comparing them shows what the debug lines cost.
 */
#include <benchmark/benchmark.h>

#include "decoding/beacon_decoder.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_view.h"
#include "support/frames.h"

namespace orventa {
namespace {

// Builds every debug line as the desktop window would receive it, but keeps
// none of them, so the benchmark measures the decoder, not a growing text.
class LineBuildingWindow : public InMemoryMainWindow {
  public:
    void AppendDebugLine(const QString& text) override { benchmark::DoNotOptimize(text.size()); }
};

template <class Window>
void DecodeBeacons(benchmark::State& state, Window& window) {
    RecordStore store;
    store.CurrentRxTime = QStringLiteral("2021-02-03 09:47:55.411 UTC");
    const auto frame = testing::PatternBeacon(7);
    for (auto _ : state) {
        // Emptying a full store lets the loop run for more iterations than the store has room for;
        // the reset is timed along with the decodes.
        if (store.IsFull()) {
            store.Reset();
        }
        benchmark::DoNotOptimize(DecodeBeaconFrame(store, window, frame));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeBeaconFrame_NoDebugLine(benchmark::State& state) {
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    DecodeBeacons(state, window);
}
BENCHMARK(BM_DecodeBeaconFrame_NoDebugLine);

void BM_DecodeBeaconFrame_WithDebugLine(benchmark::State& state) {
    LineBuildingWindow window;
    DecodeBeacons(state, window);
}
BENCHMARK(BM_DecodeBeaconFrame_WithDebugLine);

void BM_ShowRecord(benchmark::State& state) {
    RecordStore store;
    // Fixed, so that the machine's regional settings do not sway the figures.
    store.DisplayLocale = QLocale::c();
    InMemoryMainWindow window;
    const auto frame = testing::PatternBeacon(7);
    // Decoded once before the loop, so only ShowRecord is timed, each time on record 1.
    DecodeBeaconFrame(store, window, frame);
    for (auto _ : state) {
        ShowRecord(store, window, 1);
        benchmark::DoNotOptimize(window.text1[100].size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowRecord);

}  // namespace
}  // namespace orventa
