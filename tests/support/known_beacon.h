#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "decoding/record_store.h"

namespace orventa::testing {

// One row per channel: the bytes put at the channel's first position, the
// value worked out by hand from the channel's formula (double precision, in
// the written order) and the text it shows in the C locale.
struct ChannelCase {
    int channel;
    int position;
    std::vector<std::uint8_t> bytes;
    double value;
    const char* text;
};

// The 101 rows, in channel order.
std::span<const ChannelCase> KnownChannelCases();

// NB TM (channel 6, bytes 44 to 47) as the table has it.
inline constexpr std::uint32_t kKnownCount = 0x12345678;

// The beacon of the table: every row's bytes put into BeaconFrame(), with
// NB TM holding count, so that tests can tell several beacons apart.
std::vector<std::uint8_t> KnownBeacon(std::uint32_t count = kKnownCount);

// The channel values of KnownBeacon(count), taken from the table.
std::array<double, kChannelCount> KnownValues(std::uint32_t count = kKnownCount);

}  // namespace orventa::testing
