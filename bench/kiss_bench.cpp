#include <benchmark/benchmark.h>

#include "outputs/csv_export.h"
#include "decoding/in_memory_main_window.h"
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

void BM_CreateRecordStore(benchmark::State& state) {
    for (auto _ : state) {
        RecordStore store;
        benchmark::DoNotOptimize(store.Records.data());
    }
}
BENCHMARK(BM_CreateRecordStore)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orventa
