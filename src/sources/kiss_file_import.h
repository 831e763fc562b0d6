#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "decoding/record_store.h"

namespace orventa {

class MainWindowElements;

// Decodes every beacon of a KISS byte stream: timestamp frames (as
// IsKissTimestampFrame tells them) set CurrentRxTime, data frames of 240
// bytes (command byte and beacon) go to the decoder, every other data frame
// is passed over (or only to the data-frame tap). The address line of the
// last beacon is shown once, at the end.
// readUpTo, when given, hears every 256 KB or so how far the stream has
// been read: everything before that position is done with.
void DecodeKissStream(RecordStore& store, MainWindowElements& window, const QByteArray& content,
                      const std::function<void(qsizetype)>& readUpTo = {});

// Reads one KISS log file whole and decodes it, then selects channel 0 and
// refreshes the chart, the counter and the record view, also when the file
// held nothing or could not be read. Returns an empty text, or why the file
// could not be read.
QString ReadKissFile(RecordStore& store, MainWindowElements& window, const QString& path);

}  // namespace orventa
