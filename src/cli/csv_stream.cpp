#include "csv_stream.h"

#include <algorithm>
#include <utility>

#include "outputs/shortest_number.h"

namespace orventa {

namespace {
// The writer wakes up for this many finished records, not for each one.
constexpr int kBatchRecords = 256;
// Written out in slices that stay in the cache.
constexpr std::size_t kSliceSize = 1 << 16;
// The rows of a chunk at the end: about 140 KB of text.
constexpr int kChunkRecords = 128;
// A row: its number, a reception time and every value at its longest.
constexpr std::size_t kLongestRow = 16 + 40 + kChannelCount * (1 + kLongestShortestDouble);
constexpr std::size_t kChunkRoom = kChunkRecords * kLongestRow;
}  // namespace

CsvStreamWindow::CsvStreamWindow(const RecordStore& store, CsvSink sink)
    : InMemoryMainWindow(DebugPane::Discard), store_(store), sink_(std::move(sink)) {
    showsAddressLine = false;  // nobody sees it
    writer_ = std::thread([this] { WriteRows(); });
}

CsvStreamWindow::~CsvStreamWindow() {
    Finish();
}

void CsvStreamWindow::SetHScroll1Max(int n) {
    InMemoryMainWindow::SetHScroll1Max(n);
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        done_ = n - 1;
        wake = done_ % kBatchRecords == 0;
    }
    if (wake) {
        wake_.notify_all();
    }
}

bool CsvStreamWindow::Finish() {
    if (!writer_.joinable()) {
        return !failed_;
    }
    {
        const std::lock_guard lock(mutex_);
        finalCount_ = store_.RecordCount;
    }
    wake_.notify_all();
    // This core is free now: it takes its share of the rows left, once the
    // writer has written what it formatted before.
    bool share = false;
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return chunkFrom_ >= 0 || failed_; });
        share = !failed_;
    }
    if (share) {
        std::string out;
        out.reserve(kChunkRoom);
        CsvValueMemory memory;
        WriteChunks(out, memory);
    }
    writer_.join();
    return !failed_;
}

void CsvStreamWindow::Failed() {
    {
        const std::lock_guard lock(mutex_);
        failed_ = true;
    }
    wake_.notify_all();
}

void CsvStreamWindow::WriteRows() {
    // Room for a slice and for a chunk of the longest rows at the end, taken
    // once: grown row by row, it took new memory at every doubling.
    std::string out = CsvHeader();
    out.reserve(std::max(2 * kSliceSize, kChunkRoom));
    CsvValueMemory memory;
    int written = 0;
    for (;;) {
        int upTo = 0;
        bool last = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return finalCount_ >= 0 || done_ - written >= kBatchRecords; });
            last = finalCount_ >= 0;
            // One batch at a time, even when the import is far ahead: the
            // end of the import is then seen within a batch, and the rows
            // left are shared at once.
            upTo = last ? written : std::min(done_, written + kBatchRecords);
        }
        for (int n = written + 1; n <= upTo; ++n) {
            AppendCsvValueRow(out, store_, n, memory);
            if (out.size() > kSliceSize) {
                if (!sink_(out)) {
                    Failed();
                    return;
                }
                out.clear();
            }
        }
        written = upTo;
        if (last) {
            break;
        }
    }
    if (!sink_(out)) {
        Failed();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        chunkFrom_ = written;
    }
    wake_.notify_all();
    WriteChunks(out, memory);
}

void CsvStreamWindow::WriteChunks(std::string& out, CsvValueMemory& memory) {
    for (;;) {
        int chunk = 0;
        int first = 0;
        int last = 0;
        {
            const std::lock_guard lock(mutex_);
            chunk = nextChunk_++;
            first = chunkFrom_ + chunk * kChunkRecords + 1;
            last = std::min(first + kChunkRecords - 1, finalCount_);
        }
        if (first > last) {
            return;
        }
        out.clear();
        for (int n = first; n <= last; ++n) {
            AppendCsvValueRow(out, store_, n, memory);
        }
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return chunkToWrite_ == chunk || failed_; });
            if (failed_) {
                return;
            }
        }
        // Only the thread whose chunk is next writes: the sink is never
        // used by both at once.
        if (!sink_(out)) {
            Failed();
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            ++chunkToWrite_;
        }
        wake_.notify_all();
    }
}

}  // namespace orventa
