/*
 * Checks the functions that turn bytes into numbers, from the general BytesToNumber to the
 * fixed-width integer, single-byte, bit and floating-point readers. A table of worked values pins
 * BytesToNumber first, and it then serves as the reference for the integer readers on
 * pseudo-random frames. Frame positions count from 1, so element 0 of a FrameBuffer is never part
 * of a field. The two groups of multi-byte readers differ at the edges: an integer field that
 * leaves the frame throws std::out_of_range, while a floating-point field takes zero bytes for the
 * positions outside.
 */
#include "decoding/byte_readers.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "decoding/main_window_elements.h"

namespace orventa {
namespace {

// A window that only remembers the message boxes it was asked to show.
class MessageRecordingWindow : public MainWindowElements {
  public:
    std::vector<std::pair<QString, QString>> Messages;  // text, title

    // Appends rather than overwrites, so a test can tell no box, one box and several boxes apart.
    void ShowMessageBox(const QString& text, const QString& title) override {
        Messages.emplace_back(text, title);
    }

    // From here on the overrides return fixed values or do nothing. A call to one of them leaves
    // no trace, so only message boxes can be asserted on with this window.
    int HScroll1Value() const override { return 1; }
    int HScroll1Max() const override { return 1; }
    void AppendDebugLine(const QString&) override {}
    void ClearDebugPane() override {}
    void SetLabel5Caption(const QString&) override {}
    QString Option1Caption(int) const override { return {}; }
    void SetOption1Caption(int, const QString&) override {}
    void SetOption1Checked(int, bool) override {}
    QString Text1(int) const override { return {}; }
    void SetText1(int, const QString&) override {}
    void SetText1Highlighted(int, bool) override {}
    QString Label1Caption(int) const override { return {}; }
    void SetLabel1Caption(int, const QString&) override {}
    void ClearChannelValues() override {}
    void SetLabel3Caption(const QString&) override {}
    void SetLabel4Caption(const QString&) override {}
    void SetFrame1Caption(const QString&) override {}
    bool Check1Checked() const override { return false; }
    void ShowChart(const ChartData&) override {}
    void SetLabel2Caption(const QString&) override {}
    void SetCommand1Visible(bool) override {}
    void SetHScroll1Value(int) override {}
    void SetShape10FillColor(std::uint32_t) override {}
    void ShowStatus(const QString&) override {}
    void ShowCounterText(const QString&) override {}
    void SetBusyPointer(bool) override {}
    void ProcessPendingEvents() override {}
    std::int16_t AsyncKeyState(int) override { return 0; }

  protected:
    void SetHScroll1Max(int) override {}
};

// ---------------------------------------------------------------------------
// BytesToNumber

struct AssemblyCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Index carried by the first byte. Three bytes with lower bound 5 occupy the indices 5 to 7,
    // and start and end are given on that same scale.
    int lowerBound;
    // Index of the least significant byte: {0x10, 0x20} read from its first index gives 0x2010.
    int start;
    // Index of the most significant byte, inclusive. Zero or a negative number means the upper
    // bound of the array instead.
    int end;
    bool isUnsigned;
    // A result of -1 is ambiguous: three 0xFF bytes read as signed give it legitimately, and so
    // does a rejected range. Only the message tells the two apart.
    double expected;
    // True just for the -1 failures. A range that does not fit the array gives 0 without a
    // message.
    bool expectMessage;
};

// Two kinds of failure are kept apart. A negative start, or a start after the end, gives -1 and a
// message; indices outside the array give a silent 0. An end of 0 is replaced before the
// comparison: with four bytes from index 1, start 5 and end 0 become 5 and 4, which is start after
// end. An empty array is the exception, giving the silent 0 even for start 1 and end 0.
TEST(BytesToNumberTest, AssemblesBoundsAndFailuresAsDocumented) {
    const std::vector<std::uint8_t> oneToFour = {0x01, 0x02, 0x03, 0x04};
    // When signed, only the top byte of a longer range counts as negative: {0x01, 0x00, 0xFF} is 1
    // + 0 - 1 * 65536 = -65535, while the middle 0x80 of {0x00, 0x80, 0x00} stays positive. A
    // range of one byte ignores the flag and gives 255 for 0xFF. Index 32767 is a limit for ranges
    // of several bytes only: 32765 to 32767 gives 0, but a single byte at 32767 or even 40000 is
    // read.
    const AssemblyCase cases[] = {
        {"top byte signed", {0x00, 0x80}, 1, 1, 2, false, -32768, false},
        {"top byte unsigned", {0x00, 0x80}, 1, 1, 2, true, 32768, false},
        {"single byte signed stays unsigned", {0xFF}, 1, 1, 1, false, 255, false},
        {"single byte unsigned", {0xFF}, 1, 1, 1, true, 255, false},
        {"only the top byte carries the sign", {0x00, 0x80, 0x00}, 1, 1, 3, false, 32768, false},
        {"all ones signed", {0xFF, 0xFF, 0xFF}, 1, 1, 3, false, -1, false},
        {"own lower bound", {0x01, 0x00, 0xFF}, 5, 5, 7, false, 1.0 - 65536.0, false},
        {"lower bound zero", {0x10, 0x20}, 0, 0, 1, true, 0x2010, false},
        {"part of the array", oneToFour, 1, 2, 3, true, 0x0302, false},
        {"end 0 reads to upper bound", oneToFour, 1, 1, 0, true, 0x04030201, false},
        {"negative end reads to upper bound", oneToFour, 1, 2, -7, true, 0x040302, false},
        {"start after end", oneToFour, 1, 3, 2, true, -1, true},
        {"negative start", oneToFour, 1, -1, 2, true, -1, true},
        {"start after upper bound via end 0", oneToFour, 1, 5, 0, true, -1, true},
        {"start below lower bound", {0x01, 0x02}, 2, 1, 3, true, 0, false},
        {"end beyond upper bound", oneToFour, 1, 1, 5, true, 0, false},
        {"start beyond upper bound", oneToFour, 1, 6, 6, true, 0, false},
        {"empty array to upper bound", {}, 1, 1, 0, true, 0, false},
        {"empty array", {}, 1, 1, 2, true, 0, false},
        {"loop reaching 32767", {0x01, 0x02, 0x03}, 32765, 32765, 32767, true, 0, false},
        {"loop ending at 32766", {0x01, 0x02, 0x03}, 32764, 32764, 32766, true, 0x030201, false},
        {"single byte at 32767", {0xAB}, 32767, 32767, 32767, false, 0xAB, false},
        {"single byte beyond 32767", {0xAB}, 40000, 40000, 40000, false, 0xAB, false},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexedBytes bytes{c.bytes, c.lowerBound};

        // A new window for each case keeps the messages of an earlier case out of the count.
        MessageRecordingWindow window;
        EXPECT_EQ(BytesToNumber(bytes, c.start, c.end, c.isUnsigned, &window), c.expected);
        if (c.expectMessage) {
            // This has to be an ASSERT, because the next lines index the first message and must
            // not run on an empty list.
            ASSERT_EQ(window.Messages.size(), 1u);
            EXPECT_EQ(window.Messages[0].first, QString::fromLatin1(kStartAfterEndMessage));
            EXPECT_TRUE(window.Messages[0].second.isEmpty());
        } else {
            EXPECT_TRUE(window.Messages.empty());
        }

        // Without a window the result is the same and nothing is shown.
        EXPECT_EQ(BytesToNumber(bytes, c.start, c.end, c.isUnsigned), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Integer readers

using NumberReader = double (*)(const FrameBuffer&, int);

// Describes a reader well enough for the loops below to work out its reference value and its last
// valid position without naming the reader.
struct IntegerReaderInfo {
    const char* name;
    NumberReader read;
    // Field size in bytes. It also fixes the last position at which a read may start, which is
    // kFrameBufferSize - width + 1.
    int width;
    bool bigEndian;
    bool isUnsigned;
};

// A new integer reader has to be entered here to be covered by the comparison and range tests. The
// eight-byte readers appear in unsigned form only.
const IntegerReaderInfo kIntegerReaders[] = {
    {"ReadUInt16LE", ReadUInt16LE, 2, false, true}, {"ReadInt16LE", ReadInt16LE, 2, false, false},
    {"ReadUInt16BE", ReadUInt16BE, 2, true, true},  {"ReadInt16BE", ReadInt16BE, 2, true, false},
    {"ReadUInt32LE", ReadUInt32LE, 4, false, true}, {"ReadInt32LE", ReadInt32LE, 4, false, false},
    {"ReadUInt32BE", ReadUInt32BE, 4, true, true},  {"ReadInt32BE", ReadInt32BE, 4, true, false},
    {"ReadUInt64LE", ReadUInt64LE, 8, false, true}, {"ReadUInt64BE", ReadUInt64BE, 8, true, true},
};

// Puts the bytes at positions p, p + 1 and so on, with zeros around them. Nothing is checked here,
// so the caller must choose p so that the bytes end inside the frame.
FrameBuffer FrameWith(int p, const std::vector<std::uint8_t>& bytes) {
    FrameBuffer frame{};
    std::copy(bytes.begin(), bytes.end(), frame.begin() + p);
    return frame;
}

struct IntegerValueCase {
    const char* name;
    NumberReader read;
    std::vector<std::uint8_t> frameBytes;  // in frame order, placed at position 10
    double expected;
};

// The zeros around the field make a read that starts a byte too early or too late give a different
// number in nearly all of these cases.
TEST(IntegerReadersTest, ReadValuesInTheirByteOrderAndSignedness) {
    // The expected values are doubles, exact up to 2^53 - 1 = 9007199254740991; eight 0xFF bytes
    // round up to 2^64. In the last case the low bytes are 0x0BFD = 3069. Adding 2^55, where
    // doubles are 8 apart, turns that into 3072. Adding 2^63, where they are 2048 apart, puts 3072
    // halfway between 2048 and 4096, and the tie goes to 4096 = 2^12. Rounding the exact sum once
    // would give 2048, so the order of the additions is part of the result.
    const IntegerValueCase cases[] = {
        {"UInt16BE", ReadUInt16BE, {0x12, 0x34}, 4660},
        {"UInt16LE", ReadUInt16LE, {0x12, 0x34}, 0x3412},
        {"Int16BE minus two", ReadInt16BE, {0xFF, 0xFE}, -2},
        {"Int16LE minus two", ReadInt16LE, {0xFE, 0xFF}, -2},
        {"Int16BE largest", ReadInt16BE, {0x7F, 0xFF}, 32767},
        {"Int16LE smallest", ReadInt16LE, {0x00, 0x80}, -32768},
        {"UInt16LE high bit", ReadUInt16LE, {0x00, 0x80}, 32768},
        {"Int32BE minus two", ReadInt32BE, {0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {"UInt32BE high", ReadUInt32BE, {0xFF, 0xFF, 0xFF, 0xFE}, 4294967294.0},
        {"Int32BE smallest", ReadInt32BE, {0x80, 0x00, 0x00, 0x00}, -2147483648.0},
        {"Int32LE low and sign", ReadInt32LE, {0x01, 0x00, 0x00, 0x80}, -2147483647.0},
        {"UInt32LE low and top", ReadUInt32LE, {0x01, 0x00, 0x00, 0x80}, 2147483649.0},
        {"Int32BE positive", ReadInt32BE, {0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {"Int32LE positive", ReadInt32LE, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {"UInt64BE small", ReadUInt64BE, {0, 0, 0, 0, 0, 0, 0x01, 0x00}, 256},
        {"UInt64LE small", ReadUInt64LE, {0x00, 0x01, 0, 0, 0, 0, 0, 0}, 256},
        {"UInt64BE largest exact",
         ReadUInt64BE,
         {0x00, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         9007199254740991.0},
        {"UInt64LE all ones", ReadUInt64LE, std::vector<std::uint8_t>(8, 0xFF), 0x1p64},
        // Summed byte by byte the low bits first round to a tie, which then goes
        // to even: one step above the nearest double of the exact integer.
        {"UInt64LE rounding of the byte sum",
         ReadUInt64LE,
         {0xFD, 0x0B, 0, 0, 0, 0, 0x80, 0x80},
         0x1p63 + 0x1p55 + 0x1p12},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(FrameWith(10, c.frameBytes), 10), c.expected);
    }
}

TEST(IntegerReadersTest, MatchBytesToNumberBitForBit) {
    // The fixed seed gives the same frames on each run with a given standard library, so a failure
    // can be repeated.
    std::mt19937 gen(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    // Bytes biased towards 0x00, 0x7F, 0x80 and 0xFF exercise the sign and
    // rounding edges more often than uniform bytes would.
    const std::uint8_t edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    // With six edge values the pick runs from 0 to 11: 0 to 5 select an edge byte and 6 to 11 a
    // uniform one, so about half of the bytes are edges.
    std::uniform_int_distribution<int> edgePick(0, 2 * static_cast<int>(std::size(edges)) - 1);

    for (int round = 0; round < 100; ++round) {
        FrameBuffer frame{};
        // Element 0 is filled as well, so a reader that wrongly counts positions from 0 picks up a
        // byte that is usually not the expected one.
        for (auto& b : frame) {
            const int pick = edgePick(gen);
            b = pick < static_cast<int>(std::size(edges)) ? edges[pick]
                                                          : static_cast<std::uint8_t>(byte(gen));
        }
        for (const auto& reader : kIntegerReaders) {
            SCOPED_TRACE(reader.name);
            // Visits each position at which the whole field fits. With 255 positions an eight-byte
            // field starts at 248 at the latest.
            for (int p = 1; p + reader.width - 1 <= kFrameBufferSize; ++p) {
                // The field is copied, because the reversal below must not touch the frame that
                // the other readers still use.
                std::vector<std::uint8_t> field(frame.begin() + p,
                                                frame.begin() + p + reader.width);
                if (reader.bigEndian) {
                    // BytesToNumber expects the least significant byte first, so a big-endian
                    // field has to be turned round before it can serve as the reference.
                    std::reverse(field.begin(), field.end());
                }
                const double expected =
                    BytesToNumber(IndexedBytes{field, 1}, 1, reader.width, reader.isUnsigned);
                const double actual = reader.read(frame, p);
                // Compares bit patterns, since == would accept 0.0 for -0.0. ASSERT stops at the
                // first difference instead of reporting thousands of positions.
                ASSERT_EQ(std::bit_cast<std::uint64_t>(actual),
                          std::bit_cast<std::uint64_t>(expected))
                    << "position " << p << ": " << actual << " vs " << expected;
            }
        }
    }
}

TEST(IntegerReadersTest, ThrowWhenTheFieldLeavesTheFrame) {
    FrameBuffer frame{};
    frame.fill(0x5A);
    for (const auto& reader : kIntegerReaders) {
        SCOPED_TRACE(reader.name);
        // A two-byte field in 255 positions can start at 254 at the latest, an eight-byte field at
        // 248.
        const int lastStart = kFrameBufferSize - reader.width + 1;
        EXPECT_NO_THROW(reader.read(frame, 1));
        EXPECT_NO_THROW(reader.read(frame, lastStart));
        // The first value leaves just one byte outside, and 0 is rejected although the array has
        // such an element. INT_MAX matters because adding the width to it would overflow an int,
        // so a range check must not rely on that sum.
        for (int p : {lastStart + 1, kFrameBufferSize, 0, -1, INT_MIN, INT_MAX}) {
            EXPECT_THROW(reader.read(frame, p), std::out_of_range) << "position " << p;
        }
    }
}

TEST(SingleByteReadersTest, ReadUnsignedAndSignedBytes) {
    struct Case {
        std::uint8_t byte;
        // The signed reading subtracts 256 from 0x80 upwards: 0x80 is 128 - 256 = -128 and 0xFE is
        // -2.
        std::int16_t asInt8;
    };
    const Case cases[] = {{0x00, 0}, {0x01, 1}, {0x7F, 127}, {0x80, -128}, {0xFE, -2}, {0xFF, -1}};
    for (const auto& c : cases) {
        // The conversion to int makes the trace print a number, as a std::uint8_t would be
        // streamed as a character.
        SCOPED_TRACE(int{c.byte});
        // First, middle and last position of the frame.
        for (int p : {1, 128, kFrameBufferSize}) {
            FrameBuffer frame{};
            frame[static_cast<std::size_t>(p)] = c.byte;
            EXPECT_EQ(ReadByte(frame, p), c.byte);
            EXPECT_EQ(ReadInt8(frame, p), c.asInt8);
        }
    }
}

TEST(SingleByteReadersTest, ThrowOutsidePositionsOneTo255) {
    const FrameBuffer frame{};
    for (int p : {0, -1, kFrameBufferSize + 1, INT_MAX}) {
        SCOPED_TRACE(p);
        EXPECT_THROW(ReadByte(frame, p), std::out_of_range);
        EXPECT_THROW(ReadInt8(frame, p), std::out_of_range);
    }
    // The position is checked for single bits too. The bit number is not a reason to throw, as the
    // ReadBit test further down shows.
    EXPECT_THROW(ReadBit(frame, 0, 0), std::out_of_range);
}

// ---------------------------------------------------------------------------
// Floating-point readers

template <typename T>
std::vector<std::uint8_t> MemoryBytes(T value) {
    // Gives the bytes in the order the host keeps them in memory. The callers pass them on as
    // little-endian, which requires a little-endian host.
    const auto raw = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
    return {raw.begin(), raw.end()};
}

// Works on its own copy, so the caller's bytes keep their order.
std::vector<std::uint8_t> Reversed(std::vector<std::uint8_t> bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

TEST(FloatReadersTest, RoundTripValuesInBothByteOrders) {
    // Beside ordinary values these are both zeros, the largest finite float, the smallest
    // subnormal, infinity and NaN, where a detour through arithmetic could lose bits.
    const float floats[] = {1.5f,
                            -2.25f,
                            0.0f,
                            -0.0f,
                            3.4028235e38f,
                            1e-45f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float v : floats) {
        SCOPED_TRACE(v);
        // NaN is unequal to itself and -0.0 equals 0.0, so only the bit patterns prove that a
        // value came through unchanged.
        const auto bits = std::bit_cast<std::uint32_t>(v);
        // kFrameBufferSize - 3 is the last position where all four bytes lie inside the frame.
        for (int p : {1, 100, kFrameBufferSize - 3}) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(ReadFloatLE(FrameWith(p, MemoryBytes(v)), p)),
                      bits);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(
                          ReadFloatBE(FrameWith(p, Reversed(MemoryBytes(v))), p)),
                      bits);
        }
    }

    const double doubles[] = {1.5,
                              -2.25,
                              -0.0,
                              1612345675.411,
                              5e-324,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (double v : doubles) {
        SCOPED_TRACE(v);
        const auto bits = std::bit_cast<std::uint64_t>(v);
        // Eight bytes need seven more positions after the first, hence the 7 in place of the 3
        // used for floats.
        for (int p : {1, 100, kFrameBufferSize - 7}) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ReadDoubleLE(FrameWith(p, MemoryBytes(v)), p)),
                      bits);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(
                          ReadDoubleBE(FrameWith(p, Reversed(MemoryBytes(v))), p)),
                      bits);
        }
    }
}

// The bytes are written out by hand, so this test does not depend on the host's byte order as the
// round trip does. 1.5f is 0x3FC00000, and -2.25 as a double is 0xC002 followed by six zero bytes.
TEST(FloatReadersTest, KnownEncodings) {
    EXPECT_EQ(ReadFloatLE(FrameWith(7, {0x00, 0x00, 0xC0, 0x3F}), 7), 1.5f);
    EXPECT_EQ(ReadFloatBE(FrameWith(7, {0x3F, 0xC0, 0x00, 0x00}), 7), 1.5f);
    EXPECT_EQ(ReadDoubleLE(FrameWith(7, {0, 0, 0, 0, 0, 0, 0x02, 0xC0}), 7), -2.25);
    EXPECT_EQ(ReadDoubleBE(FrameWith(7, {0xC0, 0x02, 0, 0, 0, 0, 0, 0}), 7), -2.25);
}

TEST(FloatReadersTest, PositionsOutsideTheFrameCountAsZeroBytes) {
    FrameBuffer frame{};
    frame[0] = 0xEE;  // the unused element must never be read
    // Distinct bytes at both ends of the frame let the expected pattern show which position landed
    // in which byte of the result.
    frame[1] = 0xA1;
    frame[2] = 0xA2;
    frame[3] = 0xA3;
    frame[250] = 0x50;
    frame[251] = 0x51;
    frame[252] = 0x52;
    frame[253] = 0x11;
    frame[254] = 0x22;
    frame[255] = 0x33;

    struct FloatCase {
        const char* name;
        float (*read)(const FrameBuffer&, int);
        int p;
        std::uint32_t bits;
    };
    // At 253 the bytes are 11 22 33 and then a zero for position 256, so little-endian gives
    // 0x00332211. At 0 the element 0xEE counts as zero, giving 00 A1 A2 A3 and thus 0xA3A2A100. At
    // -2 only the fourth byte, position 1, lies inside. INT_MAX checks that stepping through the
    // field does not wrap round into the frame.
    const FloatCase floatCases[] = {
        {"LE at the end", ReadFloatLE, 253, 0x00332211u},
        {"BE at the end", ReadFloatBE, 253, 0x11223300u},
        {"LE one past the end", ReadFloatLE, 255, 0x00000033u},
        {"BE one past the end", ReadFloatBE, 255, 0x33000000u},
        {"LE before the start", ReadFloatLE, 0, 0xA3A2A100u},
        {"BE before the start", ReadFloatBE, 0, 0x00A1A2A3u},
        {"LE far before", ReadFloatLE, -2, 0xA1000000u},
        {"LE wholly outside", ReadFloatLE, 256, 0u},
        {"BE wholly outside", ReadFloatBE, -100, 0u},
        {"LE at the largest position", ReadFloatLE, INT_MAX, 0u},
    };
    for (const auto& c : floatCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(c.read(frame, c.p)), c.bits);
    }

    struct DoubleCase {
        const char* name;
        double (*read)(const FrameBuffer&, int);
        int p;
        std::uint64_t bits;
    };
    // A read at -4 covers the positions -4 to 3: five zero bytes, then A1 A2 A3. Little-endian
    // puts those three at the top of the number, big-endian at the bottom.
    const DoubleCase doubleCases[] = {
        {"LE at the end", ReadDoubleLE, 250, 0x0000332211525150ull},
        {"BE at the end", ReadDoubleBE, 250, 0x5051521122330000ull},
        {"LE before the start", ReadDoubleLE, -4, 0xA3A2A10000000000ull},
        {"BE before the start", ReadDoubleBE, -4, 0x0000000000A1A2A3ull},
        {"BE wholly outside", ReadDoubleBE, INT_MIN, 0ull},
    };
    for (const auto& c : doubleCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(c.read(frame, c.p)), c.bits);
    }
}

// ---------------------------------------------------------------------------
// ReadBit

TEST(ReadBitTest, GivesEachBitAndZeroFromBitEightUp) {
    FrameBuffer frame{};
    frame[42] = 0b10100101;
    frame[255] = 0xFF;
    // Indexed by bit number, with bit 0 as the least significant bit of the byte.
    const int expected[8] = {1, 0, 1, 0, 0, 1, 0, 1};
    for (std::uint8_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(int{k});
        EXPECT_EQ(ReadBit(frame, 42, k), expected[k]);
        EXPECT_EQ(ReadBit(frame, 255, k), 1);
    }
    // Position 255 holds 0xFF, so a bit number reduced modulo 8 would show up as 1. From 32 up a
    // plain shift of a 32-bit int is undefined in C++, so these numbers need to be handled before
    // shifting.
    for (int k : {8, 9, 15, 16, 31, 32, 255}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ReadBit(frame, 255, static_cast<std::uint8_t>(k)), 0);
    }
}

}  // namespace
}  // namespace orventa
