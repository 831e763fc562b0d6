#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace orventa {

// The sample files that come with the program hold simulated beacons. Each
// says so in a record that no import decodes: the KISS log begins with a
// data frame holding kSampleDataMark (too short for a beacon, so it is
// neither decoded nor counted), the SatNOGS export's first line, which no
// import reads as a frame, ends with "|" and the mark. Their frames are
// shown like any others but never archived or shared.
inline constexpr char kSampleDataMark[] =
    "ORVENTA sample data: simulated beacons, not real telemetry";

// The KISS log's first record: FEND, command 0x00, the mark, FEND.
QByteArray SampleKissMarkRecord();

// Whether a KISS log's content begins with that record.
bool IsSampleKissLog(QByteArrayView content);

// Whether a SatNOGS export's first line ends with "|" and the mark.
bool IsSampleSatnogsExport(QByteArrayView content);

// What orventa-decode adds behind the path of a sample file: ": sample data
// (simulated beacons), not archived or shared".
QString SampleDataNote();
// The status line's text for a sample file, the words first (a long path
// is shortened in its middle): "Sample data (simulated beacons), not
// archived or shared: PATH".
QString SampleDataStatus(const QString& path);

}  // namespace orventa
