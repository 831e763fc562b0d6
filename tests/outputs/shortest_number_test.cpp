/*
 * Holds WriteShortestDouble and WriteWholeNumber to the exact bytes that std::to_chars writes.
 * Reference and Ours turn one double into text by either way, and ExpectSameAsToChars compares the
 * two over long lists: random bit patterns, scaled readings, and grids around powers of two and
 * ten. The random generators start from fixed seeds, so a difference found in one run is found
 * again in the next.
 */
#include "outputs/shortest_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace orventa {
namespace {

// std::to_chars writes no null at the end, so the string is built from the start of the buffer and
// the returned end pointer.
std::string Reference(double value) {
    char buffer[kShortestDoubleChars];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// WriteShortestDouble is given no buffer size and returns the end of what it wrote, so the caller
// has to provide enough room.
std::string Ours(double value) {
    char buffer[kShortestDoubleChars];
    return std::string(buffer, WriteShortestDouble(buffer, value));
}

// Compares every value, reports the first few that differ.
void ExpectSameAsToChars(const std::vector<double>& values, const char* family) {
    int differences = 0;
    for (const double value : values) {
        const std::string expected = Reference(value);
        const std::string actual = Ours(value);
        // Texts are compared and not numbers, since 0 equals -0 and a NaN does not equal itself.
        // Each difference is counted, but only the first five are printed, or one broken rule
        // could flood the output with millions of lines.
        if (actual != expected && ++differences <= 5) {
            ADD_FAILURE() << family << ": " << expected << " written as " << actual;
        }
    }
    EXPECT_EQ(differences, 0) << family;
}

TEST(ShortestDouble, HandPickedValuesAtEveryChoiceOfForm) {
    // 0.001 stays plain because 1e-03 is no shorter, while 0.0001 becomes 1e-04. 5e-324 and
    // 1.7976931348623157e308 are the smallest and largest positive finite doubles.
    // 9007199254740993 is 2^53 + 1, which no double can hold, so it rounds to the value before it
    // in the list.
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -515.0,
                             0.1,
                             0.001,
                             0.0001,
                             1e-5,
                             1.5e-5,
                             123456.0,
                             1e15,
                             1e16,
                             1.25e21,
                             4294967295.0,
                             9007199254740991.0,
                             9007199254740992.0,
                             9007199254740993.0,
                             593.69019588,
                             -118.44184999999999,
                             20804.955000000002,
                             1e-300,
                             5e-324,
                             1.7976931348623157e308,
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const double value : values) {
        EXPECT_EQ(Ours(value), Reference(value));
    }
}

TEST(ShortestDouble, SameBytesAsToCharsOverMillionsOfValues) {
    std::mt19937_64 random(20210203);
    std::vector<double> values;

    // Every bit pattern is a double: all signs, exponents and fractions.
    values.reserve(3'000'000);
    for (int i = 0; i < 3'000'000; ++i) {
        // bit_cast keeps the 64 random bits as they are; converting the integer instead would give
        // only whole numbers, none of them negative. About one pattern in 2048 has all exponent
        // bits set and is a NaN or an infinity.
        values.push_back(std::bit_cast<double>(random()));
    }
    ExpectSameAsToChars(values, "bit patterns");

    // What the decoder stores: raw readings times the channel constants,
    // in both orders of multiplication, with offsets.
    values.clear();
    // Some constants are left as expressions so that they carry the rounding of the calculation:
    // 5.887 * 0.01 need not be the same double as 0.05887.
    const double constants[] = {0.16643964,     0.00488,        13.552,          -0.07669,
                                0.03,           5.887 * 0.01,   2.5 / 4095,      125.0 / 128 / 1000,
                                3125.0 / 10240, 3125.0 / 20480, -0.047715407918, 1000.0 / 819,
                                220.0 / 9 / 100};
    for (const double k : constants) {
        for (int r = 0; r < 65536; ++r) {
            values.push_back(r * k);
            values.push_back(r * k + 195.6037);
            values.push_back(r * k - 22300);
            values.push_back(1000 * (2.5 / 4095 * r - 1.03) / 0.48);
        }
    }
    ExpectSameAsToChars(values, "scaled readings");

    // Whole numbers and halves around every power of two and ten up to and
    // beyond 2^53, where the plain form changes its rule.
    values.clear();
    // From 2^53 on, neighbouring doubles are 2 or more apart, so base + d is rounded and some
    // values come up more than once.
    for (int p = 0; p <= 62; ++p) {
        const double base = std::ldexp(1.0, p);
        for (int d = -300; d <= 300; ++d) {
            values.push_back(base + d);
            values.push_back(-(base + d * 0.5));
        }
    }
    for (int p = -30; p <= 30; ++p) {
        const double base = std::pow(10.0, p);
        for (int d = -200; d <= 200; ++d) {
            // With d = 0 this is the double just below the power of ten. For 1 it is
            // 0.9999999999999999, which must keep all its digits and not become 1.
            values.push_back(std::nextafter(base, 0.0) + d * base * 1e-3);
            values.push_back(base * (1 + d * 1e-6));
        }
    }
    // Whole numbers with trailing zeros, where the exponent form may be the
    // shorter one: 100000 is "1e+05", 10000 stays "10000".
    for (int k = 0; k <= 16; ++k) {
        // The two forms can also tie: m = 12 and k = 5 give 1200000 or 1.2e+06, seven characters
        // each, and std::to_chars then takes the plain one.
        for (int m = 1; m <= 2000; ++m) {
            values.push_back(m * std::pow(10.0, k));
            values.push_back(-m * std::pow(10.0, k));
        }
    }
    ExpectSameAsToChars(values, "grids");
}

// Every whole number the CSV writes this way (below 10^5 in magnitude), and
// a spread of larger ones up to eight digits, against std::to_chars.
TEST(WholeNumber, SameBytesAsToChars) {
    std::vector<std::int32_t> values;
    for (std::int32_t v = -100000; v <= 100000; ++v) {
        values.push_back(v);
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> anyEightDigits(-99999999, 99999999);
    for (int i = 0; i < 200000; ++i) {
        values.push_back(anyEightDigits(random));
    }
    // Random draws are unlikely to hit the step from seven to eight digits or the ends of the
    // range, so these are added by hand. The zeros inside 10000001 must not get lost.
    for (const std::int32_t v : {9999999, 10000000, 99999999, -99999999, 10000001, 12345678}) {
        values.push_back(v);
    }
    int differences = 0;
    for (const std::int32_t value : values) {
        // For an integer std::to_chars never uses an exponent, so 100000 stays in full here,
        // although the same number as a double is written 1e+05.
        char expected[16];
        char actual[16];
        const std::string reference(expected, std::to_chars(expected, expected + 16, value).ptr);
        const std::string ours(actual, WriteWholeNumber(actual, value));
        if (ours != reference && ++differences <= 5) {
            ADD_FAILURE() << reference << " written as " << ours;
        }
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace orventa
