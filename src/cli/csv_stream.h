#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "decoding/in_memory_main_window.h"
#include "outputs/csv_export.h"

namespace orventa {

// The window of a file import whose CSV is written while the import still
// runs: a second thread formats and writes the rows of the records the
// import has finished, so that on two cores formatting overlaps with
// decoding. When the import is over, both threads format the rows left, in
// chunks of a fixed number of rows written in their order, so that neither
// holds more than one chunk. The bytes are those WriteCsv writes for the
// stored values.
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
    // Takes chunks of the rows after chunkFrom_ until none is left, formats
    // each into out and writes it when the chunks before it are written.
    void WriteChunks(std::string& out, CsvValueMemory& memory);
    void Failed();

    const RecordStore& store_;
    CsvSink sink_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int done_ = 0;         // records whose slots are filled
    int finalCount_ = -1;  // the last record, once the import is over
    int chunkFrom_ = -1;   // the record after which the chunks begin, once set
    int nextChunk_ = 0;    // the next chunk to take
    int chunkToWrite_ = 0;  // the next chunk to write
    bool failed_ = false;
    std::thread writer_;
};

}  // namespace orventa
