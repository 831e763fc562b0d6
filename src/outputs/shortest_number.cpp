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

// The digits of a Dragonbox significand (n of them, at most 17) as a
// string held in registers: the first 16 characters in the bytes of a
// 128-bit number, the first digit lowest, and a 17th apart. Written to
// their places from there, they are never stored in a scratch buffer and
// read back: reading text just written in pieces of other sizes waits for
// the writes to land.
__extension__ using Chars16 = unsigned __int128;

struct DigitString {
    Chars16 first16;
    char seventeenth;  // only when n is 17
};

DigitString SignificandDigits(std::uint64_t v, int n) {
    if (n <= 8) {
        return {EightDigitsWord(static_cast<std::uint32_t>(v)) >> (8 * (8 - n)), 0};
    }
    const std::uint64_t low = EightDigitsWord(static_cast<std::uint32_t>(v % 100000000));
    const std::uint64_t high = v / 100000000;
    if (n <= 16) {
        const std::uint64_t highDigits =
            EightDigitsWord(static_cast<std::uint32_t>(high)) >> (8 * (16 - n));
        return {highDigits | (static_cast<Chars16>(low) << (8 * (n - 8))), 0};
    }
    const auto top = static_cast<std::uint64_t>('0' + high / 100000000);
    const std::uint64_t middle = EightDigitsWord(static_cast<std::uint32_t>(high % 100000000));
    return {top | (static_cast<Chars16>(middle) << 8) | (static_cast<Chars16>(low) << 72),
            static_cast<char>(low >> 56)};
}

// Writes the 16 characters, and the 17th where there is one, at out. What
// lies past the n digits is written over later or is room.
void PutDigits(char* out, Chars16 chars, char seventeenth, int n) {
    std::memcpy(out, &chars, 16);
    if (n == 17) {
        out[16] = seventeenth;
    }
}

void WritePair(char* out, std::uint32_t twoDigits) {
    out[0] = static_cast<char>('0' + twoDigits / 10);
    out[1] = static_cast<char>('0' + twoDigits % 10);
}

constexpr std::uint64_t kEightZeros = 0x3030303030303030ULL;

// The value digits × 10^e (n digits, the first not 0; the sign is written)
// in the shorter of the plain and the exponent form, the plain one when
// both are as long, as std::to_chars writes it. Writes up to 24 characters
// past the text.
char* WriteDigits(char* out, const DigitString& digits, int n, int e) {
    const int scientificExponent = n - 1 + e;
    const int exponentDigits = std::abs(scientificExponent) >= 100 ? 3 : 2;
    const int scientificLength = n + (n > 1 ? 1 : 0) + 2 + exponentDigits;
    const int plainLength = e >= 0 ? n + e : (n + e > 0 ? n + 1 : 2 - e);

    if (plainLength <= scientificLength) {
        if (e >= 0) {  // at most 5 zeros follow: else the exponent form is shorter
            PutDigits(out, digits.first16, digits.seventeenth, n);
            std::memcpy(out + n, &kEightZeros, 8);
            return out + n + e;
        }
        if (n + e > 0) {
            // The point after the first n + e digits (1 to 16 of them).
            const int whole = n + e;
            std::memcpy(out, &digits.first16, 16);
            out[whole] = '.';
            if (whole < 16) {
                const Chars16 fraction = digits.first16 >> (8 * whole);
                std::memcpy(out + whole + 1, &fraction, 16);
            }
            if (n == 17) {
                out[17] = digits.seventeenth;
            }
            return out + n + 1;
        }
        const int zeros = -(n + e);  // at most 4, for the same reason
        constexpr std::uint64_t kZeroPoint = 0x3030303030302E30ULL;  // "0.000000"
        std::memcpy(out, &kZeroPoint, 8);
        PutDigits(out + 2 + zeros, digits.first16, digits.seventeenth, n);
        return out + 2 + zeros + n;
    }

    out[0] = static_cast<char>(digits.first16);
    if (n > 1) {
        out[1] = '.';
        const Chars16 rest = digits.first16 >> 8;
        std::memcpy(out + 2, &rest, 16);
        if (n == 17) {
            out[17] = digits.seventeenth;
        }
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
    return WriteDigits(out, SignificandDigits(decimal.significand, n), n, decimal.exponent);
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
