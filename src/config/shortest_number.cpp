#include "shortest_number.h"

#include <fmt/format.h>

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
}  // namespace

// The shortest digits come from Dragonbox (fmt's implementation), which is
// several times faster than the general conversion; the choice between the
// plain and the exponent form is made as std::to_chars makes it.
char* WriteShortestDouble(char* out, double value) {
    const double magnitude = std::abs(value);
    if (!(magnitude < kExactDigitsFrom) || value == 0) {  // also NaN, infinities, -0
        return std::to_chars(out, out + kShortestDoubleChars, value).ptr;
    }
    const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
    const fmt::format_int significand(decimal.significand);
    const char* digits = significand.data();
    const int n = static_cast<int>(significand.size());
    const int e = decimal.exponent;  // the value is digits × 10^e

    if (value < 0) {
        *out++ = '-';
    }
    const int scientificExponent = n - 1 + e;
    const int exponentDigits = std::abs(scientificExponent) >= 100 ? 3 : 2;
    const int scientificLength = n + (n > 1 ? 1 : 0) + 2 + exponentDigits;
    const int plainLength = e >= 0 ? n + e : (n + e > 0 ? n + 1 : 2 - e);

    if (plainLength <= scientificLength) {
        if (e >= 0) {
            std::memcpy(out, digits, static_cast<std::size_t>(n));
            out += n;
            std::memset(out, '0', static_cast<std::size_t>(e));
            return out + e;
        }
        if (n + e > 0) {
            const int whole = n + e;
            std::memcpy(out, digits, static_cast<std::size_t>(whole));
            out += whole;
            *out++ = '.';
            std::memcpy(out, digits + whole, static_cast<std::size_t>(n - whole));
            return out + (n - whole);
        }
        *out++ = '0';
        *out++ = '.';
        const int zeros = -(n + e);
        std::memset(out, '0', static_cast<std::size_t>(zeros));
        out += zeros;
        std::memcpy(out, digits, static_cast<std::size_t>(n));
        return out + n;
    }

    *out++ = digits[0];
    if (n > 1) {
        *out++ = '.';
        std::memcpy(out, digits + 1, static_cast<std::size_t>(n - 1));
        out += n - 1;
    }
    *out++ = 'e';
    *out++ = scientificExponent < 0 ? '-' : '+';
    int exponent = std::abs(scientificExponent);
    if (exponentDigits == 3) {
        *out++ = static_cast<char>('0' + exponent / 100);
        exponent %= 100;
    }
    *out++ = static_cast<char>('0' + exponent / 10);
    *out++ = static_cast<char>('0' + exponent % 10);
    return out;
}

}  // namespace orventa
