#pragma once

#include <QString>

#include "decoding/main_window_elements.h"
#include "decoding/record_store.h"
#include "telemetry_archive.h"

namespace orventa {

// "Open from archive…": loads the beacons received from `from` to `to`
// (archive time form, both included) into the store as an import of their
// frames does, the newest kRecordCapacity when more match. The status line
// says how many were loaded, and how many matched when not all could be.
// Returns false when the archive could not be read (the status line says
// why; the store is then empty).
bool LoadArchiveRange(RecordStore& store, MainWindowElements& window, TelemetryArchive& archive,
                      const QString& from, const QString& to);

}  // namespace orventa
