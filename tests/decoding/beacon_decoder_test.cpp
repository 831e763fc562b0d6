/*
 * Feeds made-up frames to the decoder at three levels: DecodeChannels turns a buffer into channel
 * values, AddressLine turns its address bytes into text, and DecodeBeaconFrame uses a whole frame
 * to update the record store and the window. Byte positions count from 1: a frame's first byte
 * goes to index 1 of the FrameBuffer, so byte n of the buffer is element n - 1 of the frame
 * vector. DecodeBeaconFrame takes the reception time from the store, so a caller sets
 * CurrentRxTime before the call.
 */
#include "decoding/beacon_decoder.h"

#include <gtest/gtest.h>

#include "decoding/in_memory_main_window.h"
#include "support/frames.h"

namespace orventa {
namespace {

using testing::BeaconFrame;
using testing::Put;

// One frame that exercises every shape of channel formula; the expected
// values were worked out independently, in the documented evaluation order.
std::vector<std::uint8_t> FormulaFrame() {
    // Put takes positions counted from 1, the same numbers as the buffer's indices.
    auto f = BeaconFrame();
    Put(f, 38, {3, 128, 202, 7, 1, 17});
    // Two unsigned 32-bit values, high byte first: 4294967294 for channel 6 and 65536 for channel
    // 7.
    Put(f, 44, {0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x01, 0x00, 0x00});
    Put(f, 60, {0x12, 0x34, 0x56, 0x78});
    // Three bytes hold two 12-bit values: 12 34 56 gives 0x123 = 291 and 0x456 = 1110, AB CD EF
    // gives 2748 and 3567. Channel 13 is 2748 * 0.00488 = 13.41024.
    Put(f, 64, {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF});
    Put(f, 73, {0x64, 0x0F, 0xFF, 0x00, 0x00, 0x00, 0x12, 0x3F, 0xFF});
    // The pairs are 1 and 1, then 4095 and 0, the two ends of the 12-bit range. The byte 2 is
    // channel 29, and the two zero bytes after it give channel 30 its value at raw zero, -515.
    Put(f, 85, {0x00, 0x10, 0x01, 0xFF, 0xF0, 0x00, 2, 0x00, 0x00});
    Put(f, 96, {0x0F, 0xFF, 0x08, 0x00});
    Put(f, 104, {0x04, 0x5A});
    Put(f, 110,
        {0x03, 0x33, 0x04, 0x8F, 0x10, 0x00, 0x28, 0x00, 0x0C, 0x80, 0x00, 0x00, 0x00, 0x01});
    Put(f, 132, {0x01, 0x00});
    // 0x1000 = 4096 over 1024 gives 4.0. 0x5000 = 20480 and 0x1900 = 6400 both come to 3125, as
    // their scales differ: 0.152587890625 and 0.48828125 per count.
    Put(f, 140, {0x10, 0x00, 0x50, 0x00, 0x19, 0x00});
    Put(f, 170, {0x00, 0x80, 0x00, 0x01, 0x00, 0x02, 1, 2, 3, 4, 0xA5, 3, 9, 4});
    Put(f, 184, {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02});
    // Bytes 212 and 213 are 65535 for channel 94. The next four, FF FF FC 00, are -1024 as a
    // signed number and give -1.0 for channel 95.
    Put(f, 212, {0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x00});
    // The first four bytes are 1025, and 1025 / 1024 = 1.0009765625. The FF FF after them lies
    // beyond the last byte that is decoded.
    Put(f, 234, {0x00, 0x00, 0x04, 0x01, 0xFF, 0xFF});
    return f;
}

struct Expected {
    int channel;
    double value;
};

TEST(DecodeChannels, EveryFormulaShapeGivesTheHandComputedValue) {
    const Expected cases[] = {
        {0, 3},
        {1, 128},
        {2, 202},
        {3, 7},
        {4, 1},
        {5, 17},
        {6, 4294967294.0},  // U32, unsigned
        {7, 65536},
        {10, 305419896},
        {11, 4985.17047},  // H of 12 34 56 = 291, squared
        {12, 72533.727},   // L of 12 34 56 = 1110
        {13, 13.41024},
        {14, 593.69019588},
        {17, 266303.424},  // 1000 * r first
        {18, -118.44184999999999},
        {19, 195.6037},
        {20, -22300.0},
        {21, -143.27},
        {22, 19.9836},
        {25, 0.16643964},
        {26, 166.43964},  // r * 0.16643964 first
        {27, -118.44184999999999},
        {28, 195.6037},
        {29, 2},
        {30, -515.0},
        {32, 3062.5},
        {33, 39.09811724626539},
        {36, -0.04341337674670006},
        {39, 1000.0},
        {40, -0.24444444444444444},
        {41, 4.0},
        {42, 3125.0},
        {43, 3125.0},
        {45, 305.17578125},
        {50, 86.167470402992},
        {54, 4.0},
        {55, 3125.0},
        {56, 3125.0},
        {69, 0.125},
        {70, 0.152587890625},
        {71, 0.9765625},
        {72, 1},
        {75, 4},
        {76, 5},    // lower half of A5
        {77, 160},  // upper half of A5, not shifted
        {78, 3},
        {79, 9},
        {80, 4},
        {81, 4294967295.0},
        {82, 258},
        {94, 65535},
        {95, -1.0},  // signed 32-bit / 1024
        {100, 1.0009765625},
    };
    FrameBuffer buffer{};
    const auto frame = FormulaFrame();
    std::copy(frame.begin(), frame.end(), buffer.begin() + 1);
    std::array<double, kChannelCount> values{};
    DecodeChannels(buffer, values);
    for (const Expected& e : cases) {
        // Compares doubles exactly, so a formula multiplied in another order can fail by its last
        // bit.
        EXPECT_EQ(values[e.channel], e.value) << "channel " << e.channel;
    }
}

TEST(DecodeChannels, ReadsEveryByteFrom38To237AndNoOther) {
    const auto decode = [](const std::vector<std::uint8_t>& frame) {
        FrameBuffer buffer{};
        std::copy(frame.begin(), frame.end(), buffer.begin() + 1);
        std::array<double, kChannelCount> values{};
        DecodeChannels(buffer, values);
        return values;
    };
    const auto base = decode(BeaconFrame());
    for (int pos = 1; pos <= kBeaconFrameLength; ++pos) {
        auto frame = BeaconFrame();
        // 0x11 flips one bit in each half of the byte, so a byte whose halves belong to different
        // channels shows a change whichever half is read.
        frame[static_cast<std::size_t>(pos - 1)] ^= 0x11;
        const bool changed = decode(frame) != base;
        // Checks both directions: a byte inside the range that changes no channel fails, and so
        // does one outside it that changes something.
        EXPECT_EQ(changed, pos >= 38 && pos <= 237) << "byte " << pos;
    }
}

class DecodeBeaconFrameTest : public ::testing::Test {
  protected:
    RecordStore store;
    InMemoryMainWindow window;
};

TEST_F(DecodeBeaconFrameTest, BeaconIsCountedLoggedAndStored) {
    store.CurrentRxTime = QStringLiteral("2021-02-03 09:47:55.411 UTC");
    auto frame = BeaconFrame();
    // Raw zero at bytes 92 and 93, for the -515.0 expected in channel 30 below.
    Put(frame, 92, {0, 0});
    ASSERT_TRUE(DecodeBeaconFrame(store, window, frame));
    // The hex text as a source wrote it stands in for the bytes' digits.
    store.CurrentRxTime = QStringLiteral("2021-02-03 09:47:56.000 UTC");
    ASSERT_TRUE(DecodeBeaconFrame(store, window, frame, "ab|cd"));

    EXPECT_EQ(store.RecordCount, 2);
    EXPECT_EQ(window.navigatorMax, 2);
    const QString digits = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(frame.data()), kBeaconFrameLength).toHex().toUpper());
    // The bytes' own digits are logged in capitals, but the text handed in goes out as it came,
    // small letters and bar included.
    EXPECT_EQ(window.debugText, QStringLiteral("2021-02-03 09:47:55.411 UTC | ") + digits +
                                    QStringLiteral("\r\n2021-02-03 09:47:56.000 UTC | ab|cd\r\n"));
    EXPECT_EQ(window.label5, QStringLiteral("SRC-1->DEST"));
    EXPECT_EQ(store.Slot(1).RxTime, QStringLiteral("2021-02-03 09:47:55.411 UTC"));
    EXPECT_EQ(store.Slot(1).Values[30], -515.0);
    // FrameBytes has the same offset of 1 and holds the frame decoded last.
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), store.FrameBytes.begin() + 1));
}

TEST_F(DecodeBeaconFrameTest, NonBeaconIsCountedAndLoggedButClearsItsSlot) {
    // An earlier import left a beacon in slot 2.
    store.Slot(2).Values.fill(7.0);
    store.Slot(2).RxTime = QStringLiteral("old");
    window.label5 = QStringLiteral("previous");

    ASSERT_TRUE(DecodeBeaconFrame(store, window, testing::PatternBeacon(1)));
    auto other = testing::PatternBeacon(2);
    // Element 36 is byte 37; with 14 there the frame no longer counts as a beacon.
    other[36] = 14;
    ASSERT_TRUE(DecodeBeaconFrame(store, window, other));

    // The frame takes up a record number even though nothing is decoded from it, so its slot has
    // to be emptied or the values of the earlier import would appear under that number.
    EXPECT_EQ(store.RecordCount, 2);
    EXPECT_EQ(window.navigatorMax, 2);
    EXPECT_EQ(window.debugText.count(QStringLiteral("\r\n")), 2);
    EXPECT_EQ(window.label5, QStringLiteral("SRC-1->DEST"));  // from the first frame
    EXPECT_EQ(store.Slot(2).Values, (std::array<double, kChannelCount>{}));
    EXPECT_TRUE(store.Slot(2).RxTime.isEmpty());
    // Slot 1 still holds its beacon, so the clearing did not reach beyond slot 2.
    EXPECT_NE(store.Slot(1).Values, store.Slot(2).Values);
}

// Counts the address lines set, as a window that pays for each would.
class AddressLineCountingWindow : public InMemoryMainWindow {
  public:
    void SetLabel5Caption(const QString& text) override {
        InMemoryMainWindow::SetLabel5Caption(text);
        ++label5Sets;
    }
    int label5Sets = 0;
};

TEST(AddressLineAtEnd, ShowsOnlyTheLastBeaconsAddressOnceWhenItEnds) {
    RecordStore store;
    AddressLineCountingWindow window;
    auto first = testing::PatternBeacon(1);
    auto last = testing::PatternBeacon(2);
    // Another destination: "OTHER" shifted left by one bit, SSID 0.
    const std::uint8_t other[6] = {'O' << 1, 'T' << 1, 'H' << 1, 'E' << 1, 'R' << 1, ' ' << 1};
    // Replaces the six characters of the destination only; the seventh address byte, with the
    // SSID, stays as the pattern has it.
    std::copy(std::begin(other), std::end(other), last.begin());
    auto notBeacon = testing::PatternBeacon(3);
    notBeacon[36] = 14;
    {
        // The object needs a name: an unnamed temporary would end on this line, before the first
        // frame. It works through its destructor, so the braces decide when the address is shown.
        const AddressLineAtEnd addressLine(store, window);
        // The frame that is no beacon comes last, to show that the address of the last beacon is
        // kept, not that of the last frame.
        for (const auto& frame : {first, last, notBeacon}) {
            ASSERT_TRUE(DecodeBeaconFrame(store, window, frame));
        }
        EXPECT_EQ(window.label5Sets, 0);
    }
    EXPECT_EQ(window.label5Sets, 1);
    EXPECT_EQ(window.label5, QStringLiteral("SRC-1->OTHER"));

    // With no beacon among the frames the line stays as it was; afterwards
    // each beacon shows its own again.
    {
        const AddressLineAtEnd addressLine(store, window);
        ASSERT_TRUE(DecodeBeaconFrame(store, window, notBeacon));
    }
    EXPECT_EQ(window.label5Sets, 1);
    ASSERT_TRUE(DecodeBeaconFrame(store, window, first));
    // With the object gone, the address is set during the call again.
    EXPECT_EQ(window.label5Sets, 2);
    EXPECT_EQ(window.label5, QStringLiteral("SRC-1->DEST"));
}

TEST_F(DecodeBeaconFrameTest, FramesOfOtherLengthsAreRefusedUntouched) {
    // 238 and 240 lie on either side of the accepted length of 239, so the length has to match
    // exactly.
    for (std::size_t length : {0u, 238u, 240u, 300u}) {
        std::vector<std::uint8_t> frame(length, 0);
        EXPECT_FALSE(DecodeBeaconFrame(store, window, frame)) << length;
    }
    EXPECT_EQ(store.RecordCount, 0);
    EXPECT_TRUE(window.debugText.isEmpty());
}

TEST_F(DecodeBeaconFrameTest, FullStoreRefusesFramesAndSaysSoOncePerImport) {
    const auto beacon = testing::PatternBeacon(3);
    for (int i = 0; i < kRecordCapacity; ++i) {
        ASSERT_TRUE(DecodeBeaconFrame(store, window, beacon));
    }
    // Wipes what filling the store has written, so that the checks below see just what the refused
    // frames cause.
    window.statusText.clear();
    window.debugText.clear();
    EXPECT_FALSE(DecodeBeaconFrame(store, window, beacon));
    EXPECT_EQ(window.statusText, StoreFullMessage());
    window.statusText.clear();
    EXPECT_FALSE(DecodeBeaconFrame(store, window, beacon));
    EXPECT_TRUE(window.statusText.isEmpty());  // said once
    EXPECT_EQ(store.RecordCount, kRecordCapacity);
    EXPECT_EQ(window.navigatorMax, kRecordCapacity);
    EXPECT_TRUE(window.debugText.isEmpty());

    // Empties the store, so the next frame is accepted and becomes record 1.
    store.Reset();
    EXPECT_TRUE(DecodeBeaconFrame(store, window, beacon));
    EXPECT_EQ(window.navigatorMax, 1);
}

TEST(AddressLine, DecodesCallsignsSsidsAndRoundsOddBytesToEven) {
    // Each address is seven bytes: six characters, then the byte with the SSID.
    struct Case {
        std::vector<std::uint8_t> dest, src;
        const char* expected;
    };
    // A character is half its byte: 0x88 = 136 gives 68, "D". The SSID is the low four bits of the
    // halved last byte: 0x62 gives 49, so 1, and 0xFE gives 127, so 15; an SSID of 0 is not
    // written. For odd bytes, 65 / 2 = 32.5 goes to 32 and 67 / 2 = 33.5 to 34. It takes both to
    // pin the rule, as cutting off would give 33 for the second and rounding up 33 for the first.
    const Case cases[] = {
        // "DEST  " SSID 0, "SRC   " SSID 1
        {{0x88, 0x8A, 0xA6, 0xA8, 0x40, 0x40, 0x60},
         {0xA6, 0xA4, 0x86, 0x40, 0x40, 0x40, 0x62},
         "SRC-1->DEST"},
        // SSID 15 on both; leading blanks trimmed
        {{0x40, 0x82, 0x82, 0x40, 0x40, 0x40, 0x7E},
         {0x40, 0x40, 0x9C, 0x40, 0x40, 0x40, 0xFE},
         "N-15->AA-15"},
        // byte 65 gives code 32 (blank), byte 67 gives 34 ('"')
        {{0x82, 0x41, 0x43, 0x40, 0x40, 0x40, 0x00},
         {0x82, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
         "A->A \""},
    };
    for (const Case& c : cases) {
        FrameBuffer b{};
        std::copy(c.dest.begin(), c.dest.end(), b.begin() + 1);
        // The source address follows the seven destination bytes, so it starts at index 8.
        std::copy(c.src.begin(), c.src.end(), b.begin() + 8);
        EXPECT_EQ(AddressLine(b), QString::fromLatin1(c.expected));
    }
}

}  // namespace
}  // namespace orventa
