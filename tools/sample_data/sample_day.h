#pragma once

// A simulated day of ORVENTA beacons: one beacon every five minutes of
// 2026-06-21 (UTC), 288 in all, from a small model of the satellite in a
// 94.6-minute orbit with 35.2 minutes of eclipse per orbit. Sunlight charges
// the battery and warms the panels; in eclipse the battery carries the load
// and everything cools. Two ground-station contacts send telecommands.
//
// Everything is computed from fixed numbers with + − × ÷ and square roots,
// which IEEE arithmetic rounds the same everywhere, so the sample files come
// out byte for byte the same on every machine.

#include <QDateTime>
#include <cstdint>
#include <vector>

namespace orventa::samples {

inline constexpr int kSampleBeaconCount = 288;
inline constexpr int kSampleBeaconIntervalSeconds = 300;

// The day of the sample, 2026-06-21.
QDate SampleDate();

struct SampleBeacon {
    QDateTime received;               // UTC, to the millisecond
    std::vector<std::uint8_t> frame;  // the 239-byte beacon
};

// The day's beacons in the order of reception.
std::vector<SampleBeacon> SampleDay();

}  // namespace orventa::samples
