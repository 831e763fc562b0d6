#include "csv_stream.h"

#include <string>
#include <utility>

namespace orventa {

namespace {
// The writer wakes up for this many finished records, not for each one.
constexpr int kBatchRecords = 256;
// Written out in slices that stay in the cache.
constexpr std::size_t kSliceSize = 1 << 16;
// About the length of a row.
constexpr std::size_t kRowBytes = 1100;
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
        wake_.notify_one();
    }
}

bool CsvStreamWindow::Finish() {
    if (!writer_.joinable()) {
        return written_;
    }
    // The import is over and this core is free: the rows the writer has not
    // taken yet are shared, the writer formatting the first half and this
    // thread the second, which is written behind the writer's.
    const int count = store_.RecordCount;
    int split = count;
    {
        const std::lock_guard lock(mutex_);
        split = taken_ + (count - taken_) / 2;
        finalCount_ = split;
    }
    wake_.notify_one();
    std::string tail;
    tail.reserve(static_cast<std::size_t>(count - split) * kRowBytes);
    CsvValueMemory memory;
    for (int n = split + 1; n <= count; ++n) {
        AppendCsvValueRow(tail, store_, n, memory);
    }
    writer_.join();
    if (written_ && !tail.empty()) {
        written_ = sink_(tail);
    }
    return written_;
}

void CsvStreamWindow::WriteRows() {
    std::string out;
    out.reserve(2 * kSliceSize);
    out = CsvHeader();
    CsvValueMemory memory;
    int written = 0;
    for (;;) {
        int upTo = 0;
        bool last = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return finalCount_ >= 0 || done_ - written >= kBatchRecords; });
            last = finalCount_ >= 0;
            upTo = last ? finalCount_ : done_;
            taken_ = upTo;
        }
        for (int n = written + 1; n <= upTo; ++n) {
            AppendCsvValueRow(out, store_, n, memory);
            if (out.size() > kSliceSize) {
                if (!sink_(out)) {
                    written_ = false;
                    return;
                }
                out.clear();
            }
        }
        written = upTo;
        if (last) {
            written_ = sink_(out);
            return;
        }
    }
}

}  // namespace orventa
