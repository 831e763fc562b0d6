#pragma once

#include <QString>
#include <string>

#include "decoding/record_store.h"

namespace orventa {

class MainWindowElements;

// One CSV field, quoted when it holds a comma, a quote or a line break.
void AppendCsvField(std::string& out, const QString& text);

// The header of a record row: "record", "rx_time", then for each channel its
// number, caption and unit, e.g. "11 RF refl Pow TX [mW]".
std::string CsvHeader();

// Row of record n with the stored values in their shortest form that reads
// back as the same double, "." as decimal mark.
void AppendCsvValueRow(std::string& out, const RecordStore& store, int n);

// Row of record n with the texts the channel grid shows for it. Shows the
// record on the window first, so the row carries what the grid would hold.
void AppendCsvDisplayRow(std::string& out, const RecordStore& store, MainWindowElements& window,
                         int n);

}  // namespace orventa
