#include "byte_readers.h"

#include <QString>
#include <array>
#include <bit>
#include <cstddef>
#include <string>

#include "main_window_elements.h"

namespace orventa {

namespace {

// The IEEE readers copy frame bytes straight into the value's memory.
static_assert(std::endian::native == std::endian::little);

// The assembly loop once ran on a 16-bit counter: it cannot step past this.
constexpr int kLoopCounterLimit = 32767;

// Positions 1..n of a small little-endian field; element 0 is unused so that
// the numbering matches BytesToNumber's positions 1..n.
template <std::size_t N>
using FieldBytes = std::array<std::uint8_t, N + 1>;

// BytesToNumber(field, 1, N, isUnsigned) for a field copied out of the frame:
// the same steps in the same order, so that the result is the same double
// down to the last bit, without the general bounds bookkeeping.
template <std::size_t N>
inline double AssembleField(const FieldBytes<N>& b, bool isUnsigned) {
    double result = b[1];
    double weight = 1.0;
    for (std::size_t i = 2; i <= N; ++i) {
        weight *= 256.0;
        if (i == N && !isUnsigned && b[i] > 127) {
            result += (static_cast<int>(b[i]) - 256) * weight;
        } else {
            result += b[i] * weight;
        }
    }
    return result;
}

[[noreturn]] void ThrowOutsideFrame(int p, int width) {
    throw std::out_of_range("field of " + std::to_string(width) + " byte(s) at position " +
                            std::to_string(p) + " reaches outside the frame");
}

// Throws unless positions p..p+width-1 all lie within 1..255.
inline void CheckField(int p, int width) {
    if (p < 1 || p > kFrameBufferSize - (width - 1)) {
        ThrowOutsideFrame(p, width);
    }
}

// The field at p, least significant byte first in the frame.
template <std::size_t N>
inline FieldBytes<N> CopyLittleEndian(const FrameBuffer& frame, int p) {
    CheckField(p, static_cast<int>(N));
    FieldBytes<N> b{};
    for (std::size_t i = 0; i < N; ++i) {
        b[i + 1] = frame[static_cast<std::size_t>(p) + i];
    }
    return b;
}

// The field at p, most significant byte first in the frame.
template <std::size_t N>
inline FieldBytes<N> CopyBigEndian(const FrameBuffer& frame, int p) {
    CheckField(p, static_cast<int>(N));
    FieldBytes<N> b{};
    for (std::size_t i = 0; i < N; ++i) {
        b[N - i] = frame[static_cast<std::size_t>(p) + i];
    }
    return b;
}

// The byte at position q, or 0 when q lies outside 1..255.
inline std::uint8_t ByteOrZero(const FrameBuffer& frame, long long q) {
    if (q < 1 || q > kFrameBufferSize) {
        return 0;
    }
    return frame[static_cast<std::size_t>(q)];
}

// Raw bytes for an IEEE value: positions p..p+N-1 in memory order, or in
// reverse order when reversed is set. Missing positions give zero bytes.
template <std::size_t N>
inline std::array<std::uint8_t, N> RawBytes(const FrameBuffer& frame, int p, bool reversed) {
    std::array<std::uint8_t, N> raw{};
    for (std::size_t i = 0; i < N; ++i) {
        const long long q = static_cast<long long>(p) + static_cast<long long>(i);
        raw[reversed ? N - 1 - i : i] = ByteOrZero(frame, q);
    }
    return raw;
}

}  // namespace

double BytesToNumber(IndexedBytes bytes, int start, int end, bool isUnsigned,
                     MainWindowElements* window) {
    if (end <= 0) {
        if (bytes.data.empty()) {
            return 0;  // an empty array has no upper bound to go to
        }
        end = bytes.UpperBound();
    }
    if (start > end || start < 0) {
        if (window != nullptr) {
            window->ShowMessageBox(QString::fromLatin1(kStartAfterEndMessage), QString());
        }
        return -1;
    }
    // Here 0 <= start <= end. Every failure from now on gives 0.
    if (bytes.data.empty() || start < bytes.lowerBound || end > bytes.UpperBound()) {
        return 0;
    }
    if (start < end && end >= kLoopCounterLimit) {
        return 0;
    }

    auto at = [&](int i) {
        return bytes.data[static_cast<std::size_t>(static_cast<long long>(i) - bytes.lowerBound)];
    };

    double result = at(start);
    double weight = 1.0;
    for (int i = start + 1; i <= end; ++i) {
        weight *= 256.0;
        const std::uint8_t b = at(i);
        if (i == end && b > 127 && !isUnsigned) {
            result += (static_cast<int>(b) - 256) * weight;
        } else {
            result += b * weight;
        }
    }
    return result;
}

std::uint8_t ReadByte(const FrameBuffer& frameBytes, int p) {
    CheckField(p, 1);
    return frameBytes[static_cast<std::size_t>(p)];
}

std::int16_t ReadInt8(const FrameBuffer& frameBytes, int p) {
    const int b = ReadByte(frameBytes, p);
    return static_cast<std::int16_t>(b > 127 ? b - 256 : b);
}

double ReadUInt16LE(const FrameBuffer& frameBytes, int p) {
    return AssembleField<2>(CopyLittleEndian<2>(frameBytes, p), true);
}

double ReadInt16LE(const FrameBuffer& frameBytes, int p) {
    return AssembleField<2>(CopyLittleEndian<2>(frameBytes, p), false);
}

double ReadUInt16BE(const FrameBuffer& frameBytes, int p) {
    return AssembleField<2>(CopyBigEndian<2>(frameBytes, p), true);
}

double ReadInt16BE(const FrameBuffer& frameBytes, int p) {
    return AssembleField<2>(CopyBigEndian<2>(frameBytes, p), false);
}

double ReadUInt32LE(const FrameBuffer& frameBytes, int p) {
    return AssembleField<4>(CopyLittleEndian<4>(frameBytes, p), true);
}

double ReadInt32LE(const FrameBuffer& frameBytes, int p) {
    return AssembleField<4>(CopyLittleEndian<4>(frameBytes, p), false);
}

double ReadUInt32BE(const FrameBuffer& frameBytes, int p) {
    return AssembleField<4>(CopyBigEndian<4>(frameBytes, p), true);
}

double ReadInt32BE(const FrameBuffer& frameBytes, int p) {
    return AssembleField<4>(CopyBigEndian<4>(frameBytes, p), false);
}

double ReadUInt64LE(const FrameBuffer& frameBytes, int p) {
    return AssembleField<8>(CopyLittleEndian<8>(frameBytes, p), true);
}

double ReadUInt64BE(const FrameBuffer& frameBytes, int p) {
    return AssembleField<8>(CopyBigEndian<8>(frameBytes, p), true);
}

float ReadFloatLE(const FrameBuffer& frameBytes, int p) {
    return std::bit_cast<float>(RawBytes<4>(frameBytes, p, false));
}

float ReadFloatBE(const FrameBuffer& frameBytes, int p) {
    return std::bit_cast<float>(RawBytes<4>(frameBytes, p, true));
}

double ReadDoubleLE(const FrameBuffer& frameBytes, int p) {
    return std::bit_cast<double>(RawBytes<8>(frameBytes, p, false));
}

double ReadDoubleBE(const FrameBuffer& frameBytes, int p) {
    return std::bit_cast<double>(RawBytes<8>(frameBytes, p, true));
}

int ReadBit(const FrameBuffer& frameBytes, std::uint8_t p, std::uint8_t k) {
    const std::uint8_t b = ReadByte(frameBytes, p);
    if (k >= 8) {
        return 0;
    }
    return (b >> k) & 1;
}

}  // namespace orventa
