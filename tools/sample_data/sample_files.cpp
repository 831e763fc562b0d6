/*
 * Turns the simulated beacons into the bytes of two file formats, each built in memory and
 * returned whole. The KISS log passes every frame through the escaping, while the export needs
 * none because it writes hexadecimal text. Both rely on the beacons arriving oldest first.
 */
#include "sample_files.h"

#include "sources/kiss_framing.h"
#include "sources/sample_data.h"
#include "timeutil/utc_clock.h"

namespace orventa::samples {

namespace {
constexpr char kDataCommand = '\x00';  // port 0, data
const QByteArray kCrLf = QByteArrayLiteral("\r\n");
}  // namespace

QByteArray KissEscape(QByteArrayView data) {
    QByteArray out;
    // Room for a few escapes: 239 bytes reserve 239 + 3 + 2 = 244; with more, the array grows.
    out.reserve(data.size() + data.size() / 64 + 2);
    for (const char c : data) {
        if (c == kFend) {
            out.append(kFesc).append(kTfend);
        } else if (c == kFesc) {
            out.append(kFesc).append(kTfesc);
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray SampleKissLog(const std::vector<SampleBeacon>& beacons) {
    QByteArray log = SampleKissMarkRecord();
    for (const SampleBeacon& beacon : beacons) {
        log += KissTimestampRecord(UtcTimestampText(beacon.received));
        // The delimiters stay outside KissEscape(), which would turn them into data.
        log.append(kFend).append(kDataCommand);
        log += KissEscape(
            QByteArrayView(beacon.frame.data(), static_cast<qsizetype>(beacon.frame.size())));
        log.append(kFend);
    }
    return log;
}

QByteArray SampleSatnogsExport(const std::vector<SampleBeacon>& beacons) {
    QByteArray text = QByteArrayLiteral("timestamp|frame|") + kSampleDataMark + kCrLf;
    for (auto it = beacons.rbegin(); it != beacons.rend(); ++it) {
        // The format drops the milliseconds without rounding: 00:02:17.350 becomes 00:02:17.
        text += it->received.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        text += '|';
        text += QByteArrayView(it->frame.data(), static_cast<qsizetype>(it->frame.size()))
                    .toByteArray()
                    .toHex()
                    .toUpper();
        text += kCrLf;
    }
    return text;
}

}  // namespace orventa::samples
