#pragma once

#include <cstdint>

namespace orventa {

// The longest shortest form of a double, sign and exponent included
// ("-2.2250738585072014e-308").
inline constexpr int kLongestShortestDouble = 24;
// Room for any double in its shortest form, and for the fixed-size copies
// that write it.
inline constexpr int kShortestDoubleChars = 2 * kLongestShortestDouble;

// Writes value in the shortest form that reads back as the same double,
// byte for byte what std::to_chars(first, last, value) writes: plain digits
// or an exponent form, whichever is shorter, plain on a tie. Returns the end
// of the text; out must have room for kShortestDoubleChars characters.
char* WriteShortestDouble(char* out, double value);

// Writes a whole number of at most eight digits (|value| < 10^8) as
// std::to_chars writes it. Returns the end of the text; out must have room
// for ten characters.
char* WriteWholeNumber(char* out, std::int32_t value);

}  // namespace orventa
