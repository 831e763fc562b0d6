#pragma once

// The two sample files: the day's beacons as the daily KISS log holds them,
// and as a SatNOGS export.

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

#include "sample_day.h"

namespace orventa::samples {

// KISS escaping of a data run: 0xC0 becomes DB DC, 0xDB becomes DB DD.
QByteArray KissEscape(QByteArrayView data);

// The daily log: the record that marks it as sample data (sample_data.h),
// then per beacon the 30-byte timestamp record of its reception
// time ("yyyy-MM-dd HH:mm:ss.zzz UTC"), then the beacon as the modem sends
// it: FEND, command 0x00, the escaped frame, FEND.
QByteArray SampleKissLog(const std::vector<SampleBeacon>& beacons);

// A SatNOGS export: a header line that ends with the sample data's mark
// ("timestamp|frame|" and the mark), then per beacon, newest first, the
// reception time to the second ("yyyy-MM-dd HH:mm:ss"), "|" and the frame as
// upper-case hexadecimal digits; every line ends with CR LF. The import
// never reads an export's first line and counts the lines from the last one
// up, so the records come out oldest first, as from the KISS log.
QByteArray SampleSatnogsExport(const std::vector<SampleBeacon>& beacons);

}  // namespace orventa::samples
