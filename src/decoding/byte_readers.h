#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

#include "record_store.h"

namespace orventa {

class MainWindowElements;

// A byte array with its own index bounds: element i lives at
// data[i - lowerBound].
struct IndexedBytes {
    std::span<const std::uint8_t> data;
    int lowerBound = 0;
    int UpperBound() const { return lowerBound + static_cast<int>(data.size()) - 1; }
};

inline constexpr const char* kStartAfterEndMessage =
    "Start record can not be greater then End record...!";

// Assembles bytes[start..end] little-endian (bytes[start] least significant).
// Unless isUnsigned is set, the most significant byte counts as signed.
// end <= 0 means "to the upper bound". start > end or start < 0 shows the
// message box (when a window is given) and gives -1; any other failure
// (positions outside the array, a loop beyond 32767, an empty array)
// gives 0.
double BytesToNumber(IndexedBytes bytes, int start, int end, bool isUnsigned,
                     MainWindowElements* window = nullptr);

// Readers of FrameBytes at 1-based position p. A field reaching outside
// positions 1..255 throws std::out_of_range for the integer readers; the
// float readers take missing bytes as zero.
std::uint8_t ReadByte(const FrameBuffer& frameBytes, int p);
std::int16_t ReadInt8(const FrameBuffer& frameBytes, int p);
double ReadUInt16LE(const FrameBuffer& frameBytes, int p);
double ReadInt16LE(const FrameBuffer& frameBytes, int p);
double ReadUInt16BE(const FrameBuffer& frameBytes, int p);
double ReadInt16BE(const FrameBuffer& frameBytes, int p);
double ReadUInt32LE(const FrameBuffer& frameBytes, int p);
double ReadInt32LE(const FrameBuffer& frameBytes, int p);
double ReadUInt32BE(const FrameBuffer& frameBytes, int p);
double ReadInt32BE(const FrameBuffer& frameBytes, int p);
double ReadUInt64LE(const FrameBuffer& frameBytes, int p);
double ReadUInt64BE(const FrameBuffer& frameBytes, int p);
float ReadFloatLE(const FrameBuffer& frameBytes, int p);
float ReadFloatBE(const FrameBuffer& frameBytes, int p);
double ReadDoubleLE(const FrameBuffer& frameBytes, int p);
double ReadDoubleBE(const FrameBuffer& frameBytes, int p);
// Bit k (0..7) of the byte at p; k of 8 and above gives 0.
int ReadBit(const FrameBuffer& frameBytes, std::uint8_t p, std::uint8_t k);

}  // namespace orventa
