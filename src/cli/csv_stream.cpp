#include "csv_stream.h"

#include <string>
#include <utility>

namespace orventa {

namespace {
// The writer wakes up for this many finished records, not for each one.
constexpr int kBatchRecords = 256;
// Written out in slices that stay in the cache.
constexpr std::size_t kSliceSize = 1 << 16;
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
    // The writer formats every row, those left at the end too: rows this
    // thread formatted would wait for the writer's in a buffer of their own,
    // megabytes that come into use for a few milliseconds on a quiet machine
    // and cost more than they save on a busy one.
    {
        const std::lock_guard lock(mutex_);
        finalCount_ = store_.RecordCount;
    }
    wake_.notify_one();
    writer_.join();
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
