#include "shortest_number.h"

#include <fmt/format.h>

#include <bit>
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

static_assert(std::endian::native == std::endian::little,
              "digits are gathered in the bytes of a little-endian word");

// The eight decimal digits of v < 10^8, leading zeros included, as the bytes
// of a little-endian word: the first digit in the lowest byte. Both halves
// of four digits, then the four pairs, are divided side by side in the
// lanes of one 64-bit number, with multiplications that are exact in
// these ranges (x * 10486 >> 20 is x / 100 below 10^4, y * 103 >> 10 is
// y / 10 below 100).
std::uint64_t EightDigitsWord(std::uint32_t v) {
    const std::uint64_t halves = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;
    const std::uint64_t pairs = hundreds | ((halves - 100 * hundreds) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
    return (tens | ((pairs - 10 * tens) << 8)) + 0x3030303030303030ULL;
}

void WriteEightDigits(char* out, std::uint32_t v) {
    const std::uint64_t word = EightDigitsWord(v);
    std::memcpy(out, &word, 8);
}

// Writes the digits of a Dragonbox significand (at most 17) with leading
// zeros to 17 places; returns where its first digit is.
const char* WriteSignificand(char* out, std::uint64_t v, int n) {
    if (v < 100000000) {
        WriteEightDigits(out + 9, static_cast<std::uint32_t>(v));
    } else {
        const std::uint64_t high = v / 100000000;
        out[0] = static_cast<char>('0' + high / 100000000);
        WriteEightDigits(out + 1, static_cast<std::uint32_t>(high % 100000000));
        WriteEightDigits(out + 9, static_cast<std::uint32_t>(v % 100000000));
    }
    return out + 17 - n;
}

void WritePair(char* out, std::uint32_t twoDigits) {
    out[0] = static_cast<char>('0' + twoDigits / 10);
    out[1] = static_cast<char>('0' + twoDigits % 10);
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
    const int n = fmt::detail::count_digits(decimal.significand);
    char digits[17 + kCopy] = {};
    return WriteDigits(out, WriteSignificand(digits, decimal.significand, n), n,
                       decimal.exponent);
}

char* WriteWholeNumber(char* out, std::int32_t value) {
    auto magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0U - magnitude;
    }
    const int n = fmt::detail::count_digits(magnitude);
    // The leading zeros are the word's lowest bytes.
    const std::uint64_t word = EightDigitsWord(magnitude) >> (8 * (8 - n));
    std::memcpy(out, &word, 8);
    return out + n;
}

}  // namespace orventa
