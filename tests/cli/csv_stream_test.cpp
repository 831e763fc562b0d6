// The CSV written while an import runs: rows in their order whatever the
// threads do, the sink never used by two at once, and a failed write the
// last one.

#include "cli/csv_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "decoding/record_store.h"
#include "outputs/csv_export.h"

namespace orventa {
namespace {

// Record n holds the whole numbers (n mod 900) * 100 + channel: below
// 100000 their text is their digits, so each row can be written out here.
void FillRecord(RecordStore& store, int n) {
    TelemetryRecord& slot = store.Slot(n);
    slot.RxTime = QStringLiteral("2021-02-03 09:00:00.000 UTC");
    for (int ch = 0; ch < kChannelCount; ++ch) {
        slot.Values[static_cast<std::size_t>(ch)] = (n % 900) * 100 + ch;
    }
}

std::string ExpectedRow(int n) {
    std::string row = std::to_string(n) + ",2021-02-03 09:00:00.000 UTC";
    for (int ch = 0; ch < kChannelCount; ++ch) {
        row += ',' + std::to_string((n % 900) * 100 + ch);
    }
    return row + '\n';
}

// A sink that keeps what it is given and notices two callers at once.
struct RecordingSink {
    std::mutex mutex;
    std::string text;
    int calls = 0;
    int failAtCall = -1;  // the call that fails, counted from 0
    std::atomic<int> inside{0};
    bool overlapped = false;

    CsvSink Sink() {
        return [this](const std::string& slice) {
            if (inside.fetch_add(1) != 0) {
                overlapped = true;
            }
            std::this_thread::yield();  // gives a second caller its chance
            bool ok = true;
            {
                const std::lock_guard lock(mutex);
                ok = calls++ != failAtCall;
                if (ok) {
                    text += slice;
                }
            }
            inside.fetch_sub(1);
            return ok;
        };
    }
};

// Counts records in as the import does: the slot is filled after the
// navigator's maximum says the record exists.
void Import(RecordStore& store, CsvStreamWindow& window, int records) {
    for (int n = 1; n <= records; ++n) {
        store.RecordCount = n;
        window.SetNavigatorMax(n);
        FillRecord(store, n);
        if (n % 97 == 0) {
            std::this_thread::yield();
        }
    }
}

TEST(CsvStream, RowsComeInTheirOrderWhereverTheImportEnds) {
    // No record; fewer than a batch; a batch and a part of a chunk; many
    // chunks for both threads after the end; a full store.
    for (const int records : {0, 1, 255, 256, 257, 400, 3000, kRecordCapacity}) {
        SCOPED_TRACE(records);
        RecordStore store;
        RecordingSink sink;
        std::string expected = CsvHeader();
        for (int n = 1; n <= records; ++n) {
            expected += ExpectedRow(n);
        }
        {
            CsvStreamWindow window(store, sink.Sink());
            Import(store, window, records);
            EXPECT_TRUE(window.Finish());
        }
        EXPECT_FALSE(sink.overlapped);
        EXPECT_EQ(sink.text, expected);
    }
}

TEST(CsvStream, AFailedWriteIsTheLastAndFinishSaysSo) {
    // Failing while the import runs, and in the chunks after it.
    for (const int failAt : {0, 1, 5, 20, 45}) {
        SCOPED_TRACE(failAt);
        RecordStore store;
        RecordingSink sink;
        sink.failAtCall = failAt;
        CsvStreamWindow window(store, sink.Sink());
        Import(store, window, 6000);
        EXPECT_FALSE(window.Finish());
        EXPECT_EQ(sink.calls, failAt + 1);
        EXPECT_FALSE(sink.overlapped);
    }
}

}  // namespace
}  // namespace orventa
