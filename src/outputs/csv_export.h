#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decoding/channel_catalogue.h"
#include "decoding/record_store.h"
#include "shortest_number.h"

namespace orventa {

class MainWindowElements;

// The CSV of the record store, as orventa-decode prints it and "Write CSV
// File" saves it: a header row, then one row per counted record.

// One CSV field, quoted when it holds a comma, a quote or a line break.
void AppendCsvField(std::string& out, const QString& text);

// The header of a record row: "record", "rx_time", then for each channel its
// number, caption and unit, e.g. "11 RF refl Pow TX [mW]".
std::string CsvHeader();

// The same with only these channels' columns, in the order given: the CSV
// of a chosen range and channels (channels 0..100).
std::string CsvHeader(const std::vector<int>& channels);
void AppendCsvValueRow(std::string& out, int number, const QString& rxTime,
                       const std::array<double, kChannelCount>& values,
                       const std::vector<int>& channels);

// Row of record n with the stored values in their shortest form that reads
// back as the same double, "." as decimal mark.
void AppendCsvValueRow(std::string& out, const RecordStore& store, int n);

// Each channel's last value and where its text stands in the row written
// before. Telemetry changes slowly: about half of a channel's values equal
// the one in the row before, and copying their text costs a tenth of
// formatting them again. Rows are written in turn into two buffers, so the
// text to copy is always in the other one, written a whole row ago.
class CsvValueMemory {
  public:
    static constexpr int kTextRoom = 32;  // every shortest form fits
    // A row's values: a comma and a number per channel, the line end, and
    // room for the fixed-size copies past its end.
    static constexpr std::size_t kRowRoom = kChannelCount * (1 + kLongestShortestDouble) + 1 + 64;

    // Appends the values' part of a row to out: ",value" per channel and
    // the line end.
    void AppendValues(std::string& out, const std::array<double, kChannelCount>& values);

  private:
    std::array<std::uint64_t, kChannelCount> bits_{};
    std::array<std::uint16_t, kChannelCount> at_{};     // in the row before
    std::array<std::uint8_t, kChannelCount> length_{};  // 0: nothing kept yet
    std::array<std::array<char, kRowRoom>, 2> rows_{};
    int last_ = 0;  // the buffer of the row before
};

// The same row, with the texts of values that repeat from the row written
// before with this memory copied.
void AppendCsvValueRow(std::string& out, const RecordStore& store, int n, CsvValueMemory& memory);

// Such a row from its parts, for records kept outside the store.
void AppendCsvValueRow(std::string& out, int number, const QString& rxTime,
                       const std::array<double, kChannelCount>& values, CsvValueMemory& memory);

// Row of record n with the texts the channel grid shows for it. Shows the
// record on the window first, so the row carries what the grid would hold.
void AppendCsvDisplayRow(std::string& out, const RecordStore& store, MainWindowElements& window,
                         int n);

// Takes the next slice of CSV text; false when it could not be written.
using CsvSink = std::function<bool(const std::string& slice)>;

// Writes the header and the rows of records 1 to RecordCount into the sink,
// in slices of about 64 KB: the stored values, or with displayWindow the
// texts the channel grid shows (each record is shown on that window first).
// Returns false as soon as the sink fails.
bool WriteCsv(const RecordStore& store, MainWindowElements* displayWindow, const CsvSink& sink);

// Saves the CSV of the stored values at path, all or nothing: the file is
// replaced only once every byte was written. Returns the reason of a
// failure, or an empty text.
QString SaveCsvFile(const RecordStore& store, const QString& path);

// The save dialog of "Write CSV File".
class SaveFileDialog {
  public:
    virtual ~SaveFileDialog() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> AskSavePath(const QString& proposedPath,
                                               const QString& filter) = 0;
};

inline constexpr const char* kCsvSaveFilter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*";

// The name the dialog proposes: the input file's with ".csv" in place of
// its extension, or, where that would be the input itself (a SatNOGS
// export), with "_decoded" before it. Without an input, a name in the
// given folder.
QString ProposedCsvPath(const QString& currentPath, const QString& defaultFolder);

// "Write CSV File": asks for a path and saves every counted record there;
// the status line names the file and the number of rows, or the reason it
// failed.
void WriteCsvFileCommand(const RecordStore& store, MainWindowElements& window,
                         SaveFileDialog& dialog);

}  // namespace orventa
