/*
 * Builds a 239-byte beacon frame from engineering values. The Raw functions turn a physical value
 * into an unrounded raw count; the caller passes that to a Put member, which rounds, clamps and
 * stores it, so precision is lost only once, at the store. The constructor lays down the header
 * and frame type first, and later Put calls overwrite bytes in place without changing the length.
 * Multi-byte fields are stored high byte first.
 */
#include "beacon_encoding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace orventa::samples {

namespace {

constexpr double kTrxCurrentStep = 0.16643964;  // mA per count
constexpr double kTrxTemperatureSlope = -0.07669;
constexpr double kTrxTemperatureOffset = 195.6037;
constexpr double kAdcVoltsPerCount = 2.5 / 4095;

// Rounds before clamping, with halves going away from zero: 2.5 becomes 3, and 4095.6 becomes 4096
// and then 4095 in a 12-bit field.
long RoundClamped(double raw, long lowest, long highest) {
    return std::clamp(std::lround(raw), lowest, highest);
}

// AX.25 address field: six characters shifted left by one, then the SSID
// byte (reserved bits set, SSID in bits 1 to 4, bit 0 marks the last address).
void PutAddress(std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view call, int ssid,
                bool last) {
    if (call.size() > 6 || ssid < 0 || ssid > 15) {
        throw std::invalid_argument("AX.25 address out of range");
    }
    // Short calls are padded with blanks before the shift, so a padding byte is 0x40, not 0x20.
    for (std::size_t i = 0; i < 6; ++i) {
        const char c = i < call.size() ? call[i] : ' ';
        bytes[at + i] = static_cast<std::uint8_t>(static_cast<unsigned char>(c) << 1);
    }
    // SSID 5 in the last address gives 0x60 | 0x0A | 1 = 0x6B.
    bytes[at + 6] = static_cast<std::uint8_t>(0x60 | (ssid << 1) | (last ? 1 : 0));
}

}  // namespace

BeaconBytes::BeaconBytes(std::string_view destination, int destinationSsid, std::string_view source,
                         int sourceSsid)
    : bytes_(kBeaconLength, 0) {
    // Each address takes seven bytes, and only the second sets the end bit. These indexes are
    // 0-based, so bytes_[36] is position 37.
    PutAddress(bytes_, 0, destination, destinationSsid, false);
    PutAddress(bytes_, 7, source, sourceSsid, true);
    bytes_[14] = 0x03;  // UI frame
    bytes_[15] = 0xF0;  // no layer 3
    bytes_[36] = kBeaconFrameType;
}

// Only the low eight bits of value are kept. A position outside 1 to 239 throws std::out_of_range;
// position 0 wraps to a huge index and is caught too.
void BeaconBytes::PutByte(int pos, int value) {
    bytes_.at(static_cast<std::size_t>(pos - 1)) = static_cast<std::uint8_t>(value);
}

void BeaconBytes::PutU16(int pos, double raw) {
    const long r = RoundClamped(raw, 0, 0xFFFF);
    PutByte(pos, static_cast<int>(r >> 8));
    PutByte(pos + 1, static_cast<int>(r & 0xFF));
}

void BeaconBytes::PutU32(int pos, std::uint32_t raw) {
    for (int i = 0; i < 4; ++i) {
        PutByte(pos + i, static_cast<int>((raw >> (24 - 8 * i)) & 0xFF));
    }
}

// Negative values are stored in two's complement: -1536 becomes FF FF FA 00.
void BeaconBytes::PutS32(int pos, double raw) {
    const long r = RoundClamped(raw, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max());
    PutU32(pos, static_cast<std::uint32_t>(static_cast<std::int32_t>(r)));
}

// High 0xABC and low 0x123 become AB C1 23.
void BeaconBytes::PutGroup(int g, double high, double low) {
    const long h = RoundClamped(high, 0, 4095);
    const long l = RoundClamped(low, 0, 4095);
    PutByte(g, static_cast<int>(h >> 4));
    PutByte(g + 1, static_cast<int>(((h & 0xF) << 4) | (l >> 8)));
    PutByte(g + 2, static_cast<int>(l & 0xFF));
}

// The decoder squares the count, hence the root: 5.887 mW gives 10. A negative power gives NaN.
double RawRfPower(double milliwatts) {
    return std::sqrt(milliwatts / (5.887 * 0.01));
}
double RawTrxVolts(double volts) {
    return volts / 0.00488;
}
double RawTrxCurrent(double milliamps) {
    return milliamps / kTrxCurrentStep;
}
double RawTrxPaCurrent(double milliamps) {
    return milliamps / (1000 * kTrxCurrentStep);
}
// The slope is negative, so a warmer value gives a smaller count; 0 °C is about 2551.
double RawTrxTemperature(double celsius) {
    return (celsius - kTrxTemperatureOffset) / kTrxTemperatureSlope;
}
double RawDoppler(double hertz) {
    return (hertz + 22300) / 13.552;
}
double RawRssi(double dBm) {
    return (dBm + 152) / 0.03;
}

// Zero current sits at 1.03 V, about count 1687, which leaves room for negative currents.
double RawCoilCurrentXY(double milliamps) {
    return (milliamps * 2 / 1000 + 1.03) / kAdcVoltsPerCount;
}
double RawCoilCurrentZ(double milliamps) {
    return (milliamps * 0.48 / 1000 + 1.03) / kAdcVoltsPerCount;
}
double RawCoilTemperature(double celsius) {
    return (1.567 - celsius * 0.0081) / kAdcVoltsPerCount;
}
double RawMcuTemperature(double celsius) {
    return (0.68 - celsius * 0.00225) / kAdcVoltsPerCount;
}

double RawBoardMillivolts(double millivolts) {
    return millivolts * 819 / 1000;
}
// 22 °C gives 90 + 1168 = 1258.
double RawEpsTemperature(double celsius) {
    return celsius * 100 * 9 / 220 + 1168;
}
double RawEpsVolts(double volts) {
    return volts * 1000 * 128 / 125;
}
double RawInputCurrent(double milliamps) {
    return milliamps * 10240 / 3125;
}
double RawInputPower(double milliwatts) {
    return milliwatts * 3200 / 3125;
}
double RawBatteryTemperature(double celsius) {
    return (98.38261483 - celsius) / 0.047715407918;
}
double RawOutputCurrent(double milliamps) {
    return milliamps * 20480 / 3125;
}
double RawOutputPower(double milliwatts) {
    return milliwatts * 6400 / 3125;
}

// Results can be negative, so they need PutS32; PutU16 would clamp them to 0.
double RawPanelTemperature(double celsius) {
    return celsius * 1024;
}

}  // namespace orventa::samples
