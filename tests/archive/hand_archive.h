#pragma once

// A small archive worked out by hand: six beacons of 2026-06-21 in the hours
// 10, 11 and 13 (none in 12) with chosen values of three channels, every
// other channel byte zero, and what the archive's hours of them are.
//
// The channels (see DecodeChannels): NB Reset is byte 41 itself, A Ant Temp
// bytes 106 and 107 unsigned, Panel Temp 6 bytes 234 to 237 signed in
// 1024ths.

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/archive_frame.h"
#include "archive/archive_series.h"
#include "support/frames.h"

namespace orventa::testing {

inline constexpr int kNbReset = 3;
inline constexpr int kAntTemp = 37;
inline constexpr int kPanelTemp = 100;

struct HandBeacon {
    const char* time;
    int nbReset;
    int antTemp;
    double panelTemp;  // a multiple of 1/1024
};

inline ArchiveFrame HandFrame(const HandBeacon& beacon) {
    std::vector<std::uint8_t> frame = BeaconFrame();
    const auto byte = [](auto value, int shift) {
        return static_cast<std::uint8_t>(value >> shift);
    };
    Put(frame, 41, {static_cast<std::uint8_t>(beacon.nbReset)});
    Put(frame, 106, {byte(beacon.antTemp, 8), byte(beacon.antTemp, 0)});
    const auto raw = static_cast<std::uint32_t>(static_cast<std::int32_t>(beacon.panelTemp * 1024));
    Put(frame, 234, {byte(raw, 24), byte(raw, 16), byte(raw, 8), byte(raw, 0)});
    return {ToBytes(frame), QString::fromLatin1(beacon.time), false, QStringLiteral("kiss"), {}};
}

// The archive's beacons, not in time order.
inline const HandBeacon kHandBeacons[] = {
    {"2026-06-21 13:45:00.000", 6, 20, -3},    {"2026-06-21 10:20:00.250", 9, 300, 1.25},
    {"2026-06-21 10:00:00.000", 5, 100, -2.5}, {"2026-06-21 11:00:00.000", 4, 1000, 3},
    {"2026-06-21 10:59:59.999", 1, 200, 0.5},  {"2026-06-21 13:30:00.500", 2, 10, -1},
};

inline QList<ArchiveFrame> HandFrames() {
    QList<ArchiveFrame> frames;
    for (const HandBeacon& beacon : kHandBeacons) {
        frames.append(HandFrame(beacon));
    }
    return frames;
}

// One more beacon of hour 10, added later.
inline const HandBeacon kLateBeacon = {"2026-06-21 10:40:00.000", 13, 0, -4.5};

// An hour of the archive and its values of the three channels.
struct HandHour {
    double hourSeconds;
    int beacons;
    HourValues nbReset;
    HourValues antTemp;
    HourValues panelTemp;
};

// 2026-06-21 10:00, 11:00 and 13:00 UTC as seconds since 1970.
inline constexpr double kHour10 = 1782036000;
inline constexpr double kHour11 = 1782039600;
inline constexpr double kHour13 = 1782046800;

// {mean, minimum, maximum}: hour 10 of 5, 9 and 1 (mean 15 / 3), of 100,
// 300 and 200, of -2.5, 1.25 and 0.5 (mean -0.75 / 3); hour 11 of its one
// beacon; hour 13 of 2 and 6, 10 and 20, -1 and -3.
inline const HandHour kHandHours[] = {
    {kHour10, 3, {5, 1, 9}, {200, 100, 300}, {-0.25, -2.5, 1.25}},
    {kHour11, 1, {4, 4, 4}, {1000, 1000, 1000}, {3, 3, 3}},
    {kHour13, 2, {4, 2, 6}, {15, 10, 20}, {-2, -3, -1}},
};

// With the late beacon, hour 10 is of 5, 9, 1 and 13 (mean 28 / 4), of 100,
// 300, 200 and 0 (600 / 4), of -2.5, 1.25, 0.5 and -4.5 (-5.25 / 4).
inline const HandHour kHandHoursWithLate[] = {
    {kHour10, 4, {7, 1, 13}, {150, 0, 300}, {-1.3125, -4.5, 1.25}},
    kHandHours[1],
    kHandHours[2],
};

// The channels the hours are asked for, in HandHour's order.
inline const QList<int> kHandChannels = {kNbReset, kAntTemp, kPanelTemp};

inline void ExpectHourValues(const HourValues& actual, const HourValues& expected) {
    EXPECT_DOUBLE_EQ(actual.mean, expected.mean);
    EXPECT_DOUBLE_EQ(actual.minimum, expected.minimum);
    EXPECT_DOUBLE_EQ(actual.maximum, expected.maximum);
}

// The hours read for kHandChannels are the expected ones.
inline void ExpectHandHours(const ArchiveHours& hours, std::span<const HandHour> expected) {
    ASSERT_EQ(hours.hourSeconds.size(), expected.size());
    ASSERT_EQ(hours.beacons.size(), expected.size());
    ASSERT_EQ(hours.channels.size(), 3U);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "hour " << i);
        EXPECT_EQ(hours.hourSeconds[i], expected[i].hourSeconds);
        EXPECT_EQ(hours.beacons[i], expected[i].beacons);
        for (const auto& values : hours.channels) {
            ASSERT_EQ(values.size(), expected.size());
        }
        ExpectHourValues(hours.channels[0][i], expected[i].nbReset);
        ExpectHourValues(hours.channels[1][i], expected[i].antTemp);
        ExpectHourValues(hours.channels[2][i], expected[i].panelTemp);
    }
}

}  // namespace orventa::testing
