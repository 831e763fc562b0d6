#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <random>

#include "decoding/beacon_decoder.h"
#include "decoding/in_memory_main_window.h"
#include "outputs/csv_export.h"
#include "sources/import_command.h"
#include "sources/kiss_file_import.h"
#include "sources/kiss_framing.h"
#include "support/frames.h"

namespace orventa {
namespace {

constexpr int kLogFrames = 10000;

const QByteArray& TenThousandFrameLog() {
    static const QByteArray log = testing::DailyLog(kLogFrames);
    return log;
}

void BM_SplitAndUnescapeLog(benchmark::State& state) {
    const QByteArray& log = TenThousandFrameLog();
    for (auto _ : state) {
        qsizetype bytes = 0;
        for (QByteArrayView piece : SplitKissStream(log)) {
            bytes += UnescapeKissFrame(piece).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kLogFrames);
    state.SetBytesProcessed(state.iterations() * log.size());
}
BENCHMARK(BM_SplitAndUnescapeLog)->Unit(benchmark::kMillisecond);

// What orventa-decode does for one 10,000-frame log, without process start
// and file reading: decode into a fresh store, then write the CSV.
void BM_DecodeLogToCsv(benchmark::State& state) {
    const QByteArray& log = TenThousandFrameLog();
    for (auto _ : state) {
        RecordStore store;
        InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
        PrepareImport(store, window);
        DecodeKissStream(store, window, log);
        std::string csv = CsvHeader();
        std::size_t written = 0;
        for (int n = 1; n <= store.RecordCount; ++n) {
            AppendCsvValueRow(csv, store, n);
            if (csv.size() > (1 << 16)) {  // as orventa-decode writes its slices
                written += csv.size();
                csv.clear();
            }
        }
        benchmark::DoNotOptimize(written + csv.size());
    }
    state.SetItemsProcessed(state.iterations() * kLogFrames);
}
BENCHMARK(BM_DecodeLogToCsv)->Unit(benchmark::kMillisecond);

// The CSV rows of 10,000 decoded beacons, formatted on one thread as the
// CSV writer does: the simulated log (values drift, half of them repeat)
// and random beacons (every value changes, up to 17 digits).
// The 10,000 beacons of the log, decoded; with random, every byte of their
// telemetry drawn at random.
void DecodeBeacons(RecordStore& store, bool random) {
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    store.CurrentRxTime = QStringLiteral("2021-02-03 09:47:55.411 UTC");
    std::mt19937 generator(7);
    for (int i = 0; i < kLogFrames; ++i) {
        std::vector<std::uint8_t> frame = testing::SimulatedBeacon(i);
        if (random) {
            for (std::size_t b = 37; b < 237; ++b) {
                frame[b] = static_cast<std::uint8_t>(generator() & 0xFF);
            }
        }
        DecodeBeaconFrame(store, window, frame);
    }
}

void BM_CsvRows(benchmark::State& state, bool random) {
    RecordStore store;
    DecodeBeacons(store, random);
    std::string csv;
    csv.reserve(1 << 17);
    for (auto _ : state) {
        CsvValueMemory memory;
        std::size_t written = 0;
        for (int n = 1; n <= store.RecordCount; ++n) {
            AppendCsvValueRow(csv, store, n, memory);
            if (csv.size() > (1 << 16)) {
                written += csv.size();
                csv.clear();
            }
        }
        benchmark::DoNotOptimize(written + csv.size());
        csv.clear();
    }
    state.SetItemsProcessed(state.iterations() * store.RecordCount);
}
BENCHMARK_CAPTURE(BM_CsvRows, Simulated, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CsvRows, Random, true)->Unit(benchmark::kMillisecond);

// The floor of those rows: the same values, each written by std::to_chars
// in its shortest form with a comma before it, and nothing else of a row.
void BM_ValuesToChars(benchmark::State& state, bool random) {
    RecordStore store;
    DecodeBeacons(store, random);
    std::array<char, 1 << 17> buffer{};
    for (auto _ : state) {
        std::size_t written = 0;
        char* at = buffer.data();
        for (int n = 1; n <= store.RecordCount; ++n) {
            for (double value : store.Slot(n).Values) {
                *at++ = ',';
                at = std::to_chars(at, at + 32, value).ptr;
            }
            *at++ = '\n';
            if (at - buffer.data() > (1 << 16)) {
                written += static_cast<std::size_t>(at - buffer.data());
                at = buffer.data();
            }
        }
        benchmark::DoNotOptimize(written + static_cast<std::size_t>(at - buffer.data()));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * store.RecordCount);
}
BENCHMARK_CAPTURE(BM_ValuesToChars, Simulated, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ValuesToChars, Random, true)->Unit(benchmark::kMillisecond);

void BM_CreateRecordStore(benchmark::State& state) {
    for (auto _ : state) {
        RecordStore store;
        benchmark::DoNotOptimize(store.Records.data());
    }
}
BENCHMARK(BM_CreateRecordStore)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orventa
