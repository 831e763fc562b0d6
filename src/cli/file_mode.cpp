#include "file_mode.h"

#include <cstdio>
#include <string>

#include "config/tlm_report.h"
#include "console.h"
#include "csv_output.h"
#include "decoding/beacon_decoder.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_view.h"
#include "sources/named_files_import.h"

namespace orventa {

namespace {

constexpr int kExitFailure = 1;

void WriteCsv(const RecordStore& store, InMemoryMainWindow& window, bool display) {
    // Written out in slices that stay in the cache instead of one growing text.
    constexpr std::size_t kFlushSize = 1 << 16;
    std::string out;
    out.reserve(2 * kFlushSize);
    out = CsvHeader();
    window.ClearChannelValues();
    for (int n = 1; n <= store.RecordCount; ++n) {
        if (display) {
            AppendCsvDisplayRow(out, store, window, n);
        } else {
            AppendCsvValueRow(out, store, n);
        }
        if (out.size() > kFlushSize) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int RunFileMode(const CliOptions& options) {
    RecordStore store;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    const auto failures = ImportNamedFiles(store, window, options.files, false);
    for (const auto& failure : failures) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(failure.path, failure.reason));
    }
    if (store.StoreFullReported) {
        PrintError(StoreFullMessage());
    }
    bool ok = failures.isEmpty();

    if (options.tlmRecord) {
        const int n = *options.tlmRecord;
        if (n > store.RecordCount) {
            PrintError(QStringLiteral("there is no record %1: the files hold %2 records")
                           .arg(n)
                           .arg(store.RecordCount));
            return kExitFailure;
        }
        ShowRecord(store, window, n);
        ok = WriteTlmFile(store, window, options.output) && ok;
        PrintError(window.statusText);
    } else {
        WriteCsv(store, window, options.display);
    }
    return ok ? 0 : kExitFailure;
}

}  // namespace orventa
