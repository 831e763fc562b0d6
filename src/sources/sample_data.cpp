/*
 * Builds the record that marks a KISS log as sample data, and tests file contents for either
 * format's mark.
 */
#include "sample_data.h"

#include "kiss_framing.h"

namespace orventa {

namespace {

// The view stops before the array's terminating zero, which so enters neither the record nor the
// comparisons.
constexpr QByteArrayView kMark(kSampleDataMark);

}  // namespace

QByteArray SampleKissMarkRecord() {
    QByteArray record;
    record.append(kFend).append('\x00').append(kMark).append(kFend);
    return record;
}

bool IsSampleKissLog(QByteArrayView content) {
    return content.startsWith(SampleKissMarkRecord());
}

bool IsSampleSatnogsExport(QByteArrayView content) {
    qsizetype end = content.indexOf('\n');
    if (end < 0) {
        end = content.size();
    }
    QByteArrayView line = content.first(end);
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    // The size test keeps the index below from becoming -1 when the line is the mark alone.
    return line.endsWith(kMark) && line.size() > kMark.size() &&
           line[line.size() - kMark.size() - 1] == '|';
}

QString SampleDataNote() {
    return QStringLiteral(": sample data (simulated beacons), not archived or shared");
}

QString SampleDataStatus(const QString& path) {
    return QStringLiteral("Sample data (simulated beacons), not archived or shared: ") + path;
}

}  // namespace orventa
