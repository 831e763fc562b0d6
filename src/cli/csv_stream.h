#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "outputs/csv_export.h"
#include "decoding/in_memory_main_window.h"

namespace orventa {

// The window of a file import whose CSV is written while the import still
// runs: a second thread formats and writes the rows of the records the
// import has finished, so that on two cores formatting overlaps with
// decoding. The bytes are those WriteCsv writes for the stored values.
//
// The import counts a record through SetNavigatorMax before it fills the
// record's slot, so a maximum of n says that records 1 to n - 1 are done.
class CsvStreamWindow : public InMemoryMainWindow {
  public:
    CsvStreamWindow(const RecordStore& store, CsvSink sink);
    ~CsvStreamWindow() override;

    // The import is over: writes the rows that are left. Returns false when
    // a write failed.
    bool Finish();

  protected:
    void SetHScroll1Max(int n) override;

  private:
    void WriteRows();

    const RecordStore& store_;
    CsvSink sink_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int done_ = 0;         // records whose slots are filled
    int finalCount_ = -1;  // the last record the writer writes, once the import is over
    bool written_ = true;
    std::thread writer_;
};

}  // namespace orventa
