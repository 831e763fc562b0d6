#include "shortest_number.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace orventa {

namespace {

// From here on the plain form of a whole number holds all its exact
// digits, not the shortest ones followed by zeros.
constexpr double kExactDigitsFrom = 9007199254740992.0;  // 2^53

// "00" to "99", two characters each.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

void WritePair(char* out, std::uint32_t twoDigits) {
    std::memcpy(out, &kDigitPairs[2 * twoDigits], 2);
}

// Exactly eight digits of v < 10^8, leading zeros included. Its two halves
// are worked out side by side instead of one digit pair after the other.
void WriteEightDigits(char* out, std::uint32_t v) {
    const std::uint32_t high = v / 10000;
    const std::uint32_t low = v % 10000;
    WritePair(out, high / 100);
    WritePair(out + 2, high % 100);
    WritePair(out + 4, low / 100);
    WritePair(out + 6, low % 100);
}

// The digits of v < 10^9 without leading zeros; returns their number.
int WriteSmallDigits(char* out, std::uint32_t v) {
    const int n = fmt::detail::count_digits(v);
    char* at = out + n;
    while (v >= 100) {
        at -= 2;
        WritePair(at, v % 100);
        v /= 100;
    }
    if (v >= 10) {
        WritePair(at - 2, v);
    } else {
        at[-1] = static_cast<char>('0' + v);
    }
    return n;
}

// The digits of a Dragonbox significand (at most 17); returns their number.
int WriteSignificand(char* out, std::uint64_t v) {
    if (v < 100000000) {
        return WriteSmallDigits(out, static_cast<std::uint32_t>(v));
    }
    const int n = WriteSmallDigits(out, static_cast<std::uint32_t>(v / 100000000));
    WriteEightDigits(out + n, static_cast<std::uint32_t>(v % 100000000));
    return n + 8;
}

// Copies of a fixed size compile to a few moves instead of a call; they may
// write past the text, into the room the caller gives.
constexpr std::size_t kCopy = 24;

// The value digits × 10^e (n digits, the first not 0; the sign is written)
// in the shorter of the plain and the exponent form, the plain one when
// both are as long, as std::to_chars writes it. digits holds kCopy
// characters after the n.
char* WriteDigits(char* out, const char* digits, int n, int e) {
    const int scientificExponent = n - 1 + e;
    const int exponentDigits = std::abs(scientificExponent) >= 100 ? 3 : 2;
    const int scientificLength = n + (n > 1 ? 1 : 0) + 2 + exponentDigits;
    const int plainLength = e >= 0 ? n + e : (n + e > 0 ? n + 1 : 2 - e);

    if (plainLength <= scientificLength) {
        if (e >= 0) {  // at most 5 zeros follow: else the exponent form is shorter
            std::memcpy(out, digits, kCopy);
            std::memset(out + n, '0', 8);
            return out + n + e;
        }
        if (n + e > 0) {
            const int whole = n + e;
            std::memcpy(out, digits, kCopy);
            out[whole] = '.';
            std::memcpy(out + whole + 1, digits + whole, kCopy);
            return out + n + 1;
        }
        const int zeros = -(n + e);  // at most 4, for the same reason
        out[0] = '0';
        out[1] = '.';
        std::memset(out + 2, '0', 8);
        std::memcpy(out + 2 + zeros, digits, kCopy);
        return out + 2 + zeros + n;
    }

    out[0] = digits[0];
    if (n > 1) {
        out[1] = '.';
        std::memcpy(out + 2, digits + 1, kCopy);
        out += n + 1;
    } else {
        out += 1;
    }
    *out++ = 'e';
    *out++ = scientificExponent < 0 ? '-' : '+';
    int exponent = std::abs(scientificExponent);
    if (exponentDigits == 3) {
        *out++ = static_cast<char>('0' + exponent / 100);
        exponent %= 100;
    }
    WritePair(out, static_cast<std::uint32_t>(exponent));
    return out + 2;
}

}  // namespace

// The shortest digits come from Dragonbox (fmt's implementation), which is
// several times faster than the general conversion; the choice between the
// plain and the exponent form is made as std::to_chars makes it.
char* WriteShortestDouble(char* out, double value) {
    const double magnitude = std::abs(value);
    if (!(magnitude < kExactDigitsFrom) || value == 0) {  // also NaN, infinities, -0
        return std::to_chars(out, out + kShortestDoubleChars, value).ptr;
    }
    if (value < 0) {
        *out++ = '-';
    }
    const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
    char digits[2 * kCopy] = {};
    const int n = WriteSignificand(digits, decimal.significand);
    return WriteDigits(out, digits, n, decimal.exponent);
}

}  // namespace orventa
