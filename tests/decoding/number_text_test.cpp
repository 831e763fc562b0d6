/*
 * Pins down the conversions between bytes, digit texts and numbers, the millisecond digits of a
 * time in seconds, and the two byte shifts. Most tests walk a table of inputs and expected
 * results, with a trace that names the failing row. The byte texts are also checked against the
 * parsers for all 256 values, and the bulk hex routine against the single-byte one, so a change to
 * either side of such a pair shows up here. The tests share no state and can run in any order.
 */
#include "decoding/number_text.h"

#include <gtest/gtest.h>

#include <QString>
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orventa {
namespace {

// ---------------------------------------------------------------------------
// Hexadecimal and binary texts of bytes

TEST(ByteTextTest, HexOfKnownBytes) {
    const struct {
        std::uint8_t b;
        const char* text;
    } cases[] = {{0x00, "00"}, {0x0A, "0A"}, {0x5C, "5C"}, {0xA0, "A0"}, {0xFF, "FF"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ByteToHex(c.b), QLatin1String(c.text));
    }
}

TEST(ByteTextTest, EveryByteRoundTripsThroughHexAndBinaryText) {
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        const auto b = static_cast<std::uint8_t>(v);

        const QString hex = ByteToHex(b);
        // The round trip alone would miss a lost leading zero, because "F" parses to 15 just as
        // "0F" does.
        ASSERT_EQ(hex.size(), 2);
        // The parser takes lower case too, so upper case needs a check of its own.
        EXPECT_EQ(hex, hex.toUpper());
        EXPECT_EQ(HexTextToNumber(hex), v);

        const QString bin = ByteToBinText(b);
        ASSERT_EQ(bin.size(), 8);
        // The parser counts any character other than 1 as zero, so a stray space would still
        // survive the round trip.
        EXPECT_EQ(bin.count(u'0') + bin.count(u'1'), 8);
        EXPECT_EQ(BinTextToNumber(bin), v);
    }
}

TEST(ByteTextTest, BinaryTextPutsTheMostSignificantBitFirst) {
    // 5 is not symmetric: with the bit order reversed it would read "10100000".
    const struct {
        std::uint8_t b;
        const char* text;
    } cases[] = {{0, "00000000"}, {5, "00000101"}, {0x80, "10000000"}, {0xFF, "11111111"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ByteToBinText(c.b), QLatin1String(c.text));
    }
}

TEST(AppendHexDigitsTest, AppendsTwoDigitsPerByteAfterExistingText) {
    // The leading zero byte shows that the count, not a terminator, sets the length. Where char is
    // signed, \xFF and \x80 are negative and must still give two digits each, without sign
    // extension.
    const char bytes[] = {'\x00', '\x0A', '\xFF', '\x80', '\x7F'};
    QString out = QStringLiteral("x");
    AppendHexDigits(out, bytes, 5);
    EXPECT_EQ(out, QStringLiteral("x000AFF807F"));

    // A count of zero leaves the text as it was.
    AppendHexDigits(out, bytes, 0);
    EXPECT_EQ(out, QStringLiteral("x000AFF807F"));
}

TEST(AppendHexDigitsTest, WholeFrameMatchesByteByByteText) {
    char frame[239];
    QString expected;
    for (int i = 0; i < 239; ++i) {
        // 37 is odd, so the 239 bytes are all different; they start 0B, 30, 55.
        frame[i] = static_cast<char>((i * 37 + 11) & 0xFF);
        expected += ByteToHex(static_cast<std::uint8_t>(frame[i]));
    }
    QString out;
    AppendHexDigits(out, frame, 239);
    EXPECT_EQ(out.size(), 478);
    EXPECT_EQ(out, expected);
}

// ---------------------------------------------------------------------------
// Texts to numbers

TEST(BinTextToNumberTest, ReadsBitsFromTheRight) {
    const QString ones32(32, u'1');
    // A character's distance from the right end is its bit number, whatever the character is. In
    // "1x1" the x holds bit 1, which gives 4 + 1 = 5; in "  1 " the trailing space holds bit 0,
    // which gives 2. In the last row the ending 0110 clears bits 3 and 0 of the low 32, hence ~9,
    // or -10.
    const struct {
        const char* name;
        QString text;
        std::int32_t expected;
    } cases[] = {
        {"empty", QString(), 0},
        {"one", QStringLiteral("1"), 1},
        {"two", QStringLiteral("10"), 2},
        {"five with leading zero", QStringLiteral("0101"), 5},
        {"other characters count zero", QStringLiteral("1x1"), 5},
        {"spaces count zero", QStringLiteral("  1 "), 2},
        {"all 32 bits", ones32, -1},
        {"bit 31 alone", QStringLiteral("1") + QString(31, u'0'), INT32_MIN},
        {"bits beyond 31 ignored", QStringLiteral("1") + QString(32, u'0'), 0},
        {"long text keeps its low 32 bits", QString(40, u'1'), -1},
        {"long text low bits", QString(60, u'1') + QStringLiteral("0110"), ~std::int32_t{9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BinTextToNumber(c.text), c.expected);
    }
}

TEST(HexTextToNumberTest, ReadsLeadingDigitsAfterAnOptionalPrefix) {
    // Reading stops at the first character that is no hex digit, and after eight digits:
    // "123456789" drops its last digit, while binary text drops its leftmost ones. A prefix counts
    // only when whole and at the very start, so "x1F" and " 1F" give 0. Eight digits fill all 32
    // bits, so values from 80000000 up come out negative.
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"0x1F", 31},
        {"0X1f", 31},
        {"&h1f", 31},
        {"&H1F", 31},
        {"1F", 31},
        {"1f", 31},
        {"F", 15},
        {"0", 0},
        {"0F", 15},
        {"", 0},
        {"G1", 0},
        {"0x", 0},
        {"&H", 0},
        {"0xG", 0},
        {"x1F", 0},
        {" 1F", 0},
        {"1G2", 1},
        {"0x1F zz", 31},
        {"FFFFFFFF", -1},
        {"7FFFFFFF", INT32_MAX},
        {"80000000", INT32_MIN},
        {"123456789", 0x12345678},
        {"0xFFFFFFFFF", -1},
        {"&HABCDEF01", static_cast<std::int32_t>(0xABCDEF01u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexTextToNumber(QString::fromLatin1(c.text)), c.expected);
    }
}

// ---------------------------------------------------------------------------
// PadRight

TEST(PadRightTest, PadsWithSpacesAndNeverCuts) {
    // The width is a minimum; a zero, negative or too small one returns the text unchanged.
    const struct {
        const char* text;
        int width;
        const char* expected;
    } cases[] = {
        {"ab", 5, "ab   "}, {"ab", 2, "ab"}, {"ab", 1, "ab"},    {"", 3, "   "},
        {"abc", 0, "abc"},  {"", 0, ""},     {"abc", -4, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.width));
        EXPECT_EQ(PadRight(QString::fromLatin1(c.text), c.width), QLatin1String(c.expected));
    }
}

// ---------------------------------------------------------------------------
// MillisecondDigits

TEST(MillisecondDigitsTest, KnownFractions) {
    // Digits are cut, not rounded: .41199 gives 411. Yet 0.29, whose nearest double lies slightly
    // below 0.29, must give 290, while the double just below 13 must still give 999. A tolerance
    // as wide as one step between doubles would therefore break the last two rows.
    const struct {
        double x;
        const char* expected;
    } cases[] = {
        {12.25, "250"},
        {12.5, "500"},
        {12.05, "050"},
        {12.0, "000"},
        {0.0, "000"},
        {0.001, "001"},
        {0.29, "290"},
        {0.999, "999"},
        {12.2499, "249"},  // a fraction genuinely below a thousandth keeps it
        {1612345675.411, "411"},
        {1612345675.4115, "411"},
        {1612345675.41199, "411"},
        {1612345675.0, "000"},
        {std::nextafter(13.0, 0.0), "999"},
        {std::nextafter(1612345676.0, 0.0), "999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(MillisecondDigits(c.x), QLatin1String(c.expected));
    }
}

TEST(MillisecondDigitsTest, MillisecondCountsDividedByThousandKeepTheirMilliseconds) {
    // Small times, and epoch times in seconds where a double is spaced far
    // more coarsely than at 12.25.
    const long long starts[] = {0, 86399000, 1612345675000, 1700000000000, 4102444800000};
    for (long long start : starts) {
        // Each start is a whole second, so the 1001 steps cover every millisecond and end on the
        // next second's 000.
        for (long long v = start; v <= start + 1000; ++v) {
            const long long ms = v % 1000;
            const QString expected = QString::number(ms).rightJustified(3, u'0');
            // ASSERT ends the test at the first mismatch instead of reporting up to 5005 of them.
            ASSERT_EQ(MillisecondDigits(static_cast<double>(v) / 1000.0), expected)
                << "ms count " << v;
        }
    }
}

// ---------------------------------------------------------------------------
// Byte shifts

TEST(ShiftLeftByteTest, MultipliesAndRoundsHalfToEven) {
    // A negative count divides, and ties go to the even neighbour: 5 by -1 is 2.5 and gives 2, 7
    // by -1 is 3.5 and gives 4. 128 by -8 is exactly 0.5 and gives 0, while 255 by -8 gives 1.
    // Zero stays zero for any count, even INT_MAX, and INT_MIN must work although its negation
    // does not fit an int.
    const struct {
        std::uint8_t b;
        int n;
        std::uint8_t expected;
    } cases[] = {
        {1, 0, 1},         {255, 0, 255},   {1, 7, 128},    {127, 1, 254}, {3, 6, 192},
        {0, 8, 0},         {0, INT_MAX, 0}, {200, -1, 100}, {3, -1, 2},    {5, -1, 2},
        {7, -1, 4},        {1, -1, 0},      {3, -2, 1},     {6, -2, 2},    {10, -2, 2},
        {14, -2, 4},       {128, -8, 0},    {255, -8, 1},   {255, -9, 0},  {255, -20, 0},
        {255, INT_MIN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.b) + " << " + std::to_string(c.n));
        EXPECT_EQ(ShiftLeftByte(c.b, c.n), c.expected);
    }
}

TEST(ShiftLeftByteTest, ThrowsAbove255) {
    // 128 by 1 makes 256, the first value that no longer fits. Counts of 1000 and INT_MAX exceed
    // the width of an int, where a plain C++ shift is undefined, and must throw as well.
    const struct {
        std::uint8_t b;
        int n;
    } cases[] = {{128, 1}, {255, 1}, {1, 8}, {2, 7}, {1, 1000}, {1, INT_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.b) + " << " + std::to_string(c.n));
        EXPECT_THROW(ShiftLeftByte(c.b, c.n), std::overflow_error);
    }
}

TEST(ShiftRightByteTest, DividesByPowersOfTwoWithinRange) {
    // The remainder is dropped here: 255 by 1 gives 127, where rounding half to even would give
    // 128.
    const struct {
        std::uint8_t b;
        int n;
        std::uint8_t expected;
    } cases[] = {{255, 0, 255}, {255, 1, 127}, {5, 1, 2},    {255, 7, 1},
                 {128, 7, 1},   {255, 8, 0},   {255, 30, 0}, {0, 30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.b) + " >> " + std::to_string(c.n));
        EXPECT_EQ(ShiftRightByte(c.b, c.n), c.expected);
    }
    // Counts from 0 to 30 are accepted, even where the result is already 0. Unlike the left shift,
    // a negative count is refused rather than turned round.
    for (int n : {-1, 31, 32, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(n);
        EXPECT_THROW(ShiftRightByte(255, n), std::out_of_range);
    }
}

}  // namespace
}  // namespace orventa
