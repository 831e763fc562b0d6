#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decoding/beacon_decoder.h"
#include "decoding/channel_catalogue.h"
#include "decoding/record_store.h"
#include "decoding/record_view.h"
#include "support/frames.h"

namespace orventa {
namespace {

// One row per channel: the bytes put at the channel's first position, the
// value worked out by hand from the channel's formula (double precision, in
// the written order) and the text it shows in the C locale.
struct ChannelCase {
    int channel;
    int position;
    std::vector<std::uint8_t> bytes;
    double value;
    const char* text;
};

// The bytes are chosen so that a reversed byte order, swapped H/L halves of a
// 3-byte group, a neighbour's position or another multiplication order gives
// another value. The two channels of a 3-byte group, and channels 76/77, share
// bytes; their rows put the same bytes there. Raw 125 on channels 17 and 26
// lands on both sides of 20804.955, depending on the multiplication order.
const ChannelCase kChannelCases[] = {
    {0, 38, {0x02}, 2, "STANDBY"},
    {1, 39, {0x81}, 129, "NO TC SINCE 4 DAYS"},
    {2, 40, {0xCA}, 202, "BY TC"},
    {3, 41, {0x5A}, 90, "90"},
    {4, 42, {0x0C}, 12, "12"},
    {5, 43, {0xDB}, 219, "DEPLOYMENT DEBUG"},
    {6, 44, {0x12, 0x34, 0x56, 0x78}, 305419896, "305419896.00"},
    {7, 48, {0x9A, 0xBC, 0xDE, 0xF1}, 2596069105, "2596069105.00"},
    {8, 52, {0x01, 0x23, 0x45, 0x67}, 19088743, "19088743.00"},
    {9, 56, {0xFE, 0xDC, 0xBA, 0x98}, 4275878552, "4275878552.00"},
    {10, 60, {0x0A, 0x1B, 0x2C, 0x3D}, 169552957, "169552957.00"},
    {11, 64, {0x12, 0x34}, 4985.17047, "4985.17"},
    {12, 65, {0x34, 0x56}, 72533.726999999999, "72533.73"},
    {13, 67, {0xAB, 0xCD}, 13.41024, "13.41"},
    {14, 68, {0xCD, 0xEF}, 593.69019588000003, "593.69"},
    {15, 70, {0x3C, 0x5A}, 160.61425259999999, "160.61"},
    {16, 71, {0x5A, 0x69}, 443.56164059999998, "443.56"},
    {17, 73, {0x07, 0xD2}, 20804.955000000002, "20804.96"},
    {18, 74, {0xD2, 0x9E}, 144.22140000000002, "144.22"},
    {19, 76, {0x4F, 0x1A}, 98.590850000000017, "98.59"},
    {20, 77, {0x1A, 0xB3}, 14818.928, "14818.93"},
    {21, 79, {0x8E, 0x6D}, -83.659999999999997, "-83.66"},
    {22, 80, {0x6D, 0x24}, 16.416319999999999, "16.42"},
    {23, 82, {0x25, 0xB7}, 100.36310292, "100.36"},
    {24, 83, {0xB7, 0xC8}, 331.54776287999999, "331.55"},
    {25, 85, {0xE3, 0x90}, 606.00672924000003, "606.01"},
    {26, 86, {0x90, 0x7D}, 20804.954999999998, "20804.95"},
    {27, 88, {0x61, 0xF4}, 75.430470000000014, "75.43"},
    {28, 89, {0xF4, 0x0C}, 116.15286, "116.15"},
    {29, 91, {0x01}, 1, "SELFTEST"},
    {30, 92, {0x08, 0x3C}, 128.46764346764351, "128.47"},
    {31, 94, {0x0D, 0x2E}, 514.91452991452979, "514.91"},
    {32, 96, {0x05, 0x71}, -374.10968660968672, "-374.11"},
    {33, 98, {0x0B, 0x16}, -20.444534888979348, "-20.44"},
    {34, 100, {0x09, 0x87}, 9.6282729616062834, "9.63"},
    {35, 102, {0x0A, 0x42}, -4.4660003919263342, "-4.47"},
    {36, 104, {0x04, 0xD7}, -33.960113960113929, "-33.96"},
    {37, 106, {0x12, 0x34}, 4660, "4660.00"},
    {38, 108, {0x56, 0x78}, 22136, "22136.00"},
    {39, 110, {0x03, 0x9D}, 1129.4261294261294, "1129"},
    {40, 112, {0x04, 0x2B}, -24.688888888888886, "-25"},
    {41, 114, {0x1F, 0x40}, 7.8125, "7"},
    {42, 116, {0x27, 0x10}, 3051.7578125, "3051"},
    {43, 118, {0x0C, 0x81}, 3125.9765625, "3125"},
    {44, 120, {0x2E, 0xE1}, 11.7197265625, "11"},
    {45, 122, {0x00, 0x65}, 30822.75390625, "30822"},
    {46, 124, {0x1C, 0x3A}, 7056.640625, "7056"},
    {47, 126, {0x13, 0x57}, 4951, "4951"},
    {48, 128, {0x24, 0x68}, 9320, "9320"},
    {49, 130, {0x00, 0x3F}, 63, "63"},
    {50, 132, {0x0D, 0x05}, -60.652839760694008, "-61"},
    {51, 134, {0x8A, 0x01}, 35329, "35329"},
    {52, 136, {0x01, 0xF4}, 500, "500"},
    {53, 138, {0xFA, 0x00}, 64000, "64000"},
    {54, 140, {0x0F, 0xA3}, 3.9091796875, "3.91"},
    {55, 142, {0x2B, 0x67}, 1695.404052734375, "1695.40"},
    {56, 144, {0x3D, 0x1E}, 7639.6484375, "7639.65"},
    {57, 146, {0x0E, 0x7C}, 3.62109375, "3.62"},
    {58, 148, {0x11, 0x90}, 686.03515625, "686.04"},
    {59, 150, {0x4A, 0x0B}, 9255.37109375, "9255.37"},
    {60, 152, {0x0F, 0x1D}, 3.7783203125, "3.78"},
    {61, 154, {0x06, 0xE2}, 268.85986328125, "268.86"},
    {62, 156, {0x27, 0x3F}, 4905.76171875, "4905.76"},
    {63, 158, {0x10, 0x8C}, 4.13671875, "4.14"},
    {64, 160, {0x03, 0x45}, 127.716064453125, "127.72"},
    {65, 162, {0x51, 0xA6}, 10206.0546875, "10206.05"},
    {66, 164, {0x0C, 0xD9}, 3.2119140625, "3.21"},
    {67, 166, {0x00, 0x7B}, 18.768310546875, "18.77"},
    {68, 168, {0x60, 0x2C}, 12021.484375, "12021.48"},
    {69, 170, {0x14, 0xF8}, 5.2421875, "5.24"},
    {70, 172, {0x09, 0x3E}, 361.02294921875, "361.02"},
    {71, 174, {0x33, 0xC1}, 6469.23828125, "6469.24"},
    {72, 176, {0x3C}, 60, "60"},
    {73, 177, {0x81}, 129, "129"},
    {74, 178, {0x07}, 7, "7"},
    {75, 179, {0xE4}, 228, "228"},
    {76, 180, {0x6B}, 11, "11"},
    {77, 180, {0x6B}, 96, "96"},
    {78, 181, {0x01}, 1, "NOMINAL"},
    {79, 182, {0x5D}, 93, "93"},
    {80, 183, {0x02}, 2, "COMMANDED"},
    {81, 184, {0xC1, 0x02, 0x43, 0x04}, 3238150916, "3238150916"},
    {82, 188, {0x0B, 0xB8}, 3000, "3000"},
    {83, 190, {0x00, 0x2A}, 42, "42"},
    {84, 192, {0x01, 0x0E}, 270, "270"},
    {85, 194, {0x7E, 0x21}, 32289, "32289"},
    {86, 196, {0x00, 0xC9}, 201, "201"},
    {87, 198, {0x02, 0x9F}, 671, "671"},
    {88, 200, {0x15, 0x93}, 5523, "5523"},
    {89, 202, {0x3A, 0x98}, 15000, "15000"},
    {90, 204, {0x0E, 0x1C}, 3612, "3612"},
    {91, 206, {0xD4, 0x31}, 54321, "54321"},
    {92, 208, {0x27, 0x0F}, 9999, "9999"},
    {93, 210, {0x6C, 0xE2}, 27874, "27874"},
    {94, 212, {0x05, 0xB4}, 1460, "1460"},
    {95, 214, {0xFF, 0xFF, 0xF9, 0x80}, -1.625, "-2"},
    {96, 218, {0x00, 0x01, 0x23, 0x45}, 72.8173828125, "72"},
    {97, 222, {0x80, 0x00, 0x00, 0x01}, -2097151.9990234375, "-2097152"},
    {98, 226, {0x7F, 0x12, 0x34, 0x56}, 2081933.083984375, "2081933"},
    {99, 230, {0xFE, 0x01, 0x02, 0x03}, -32703.4970703125, "-32704"},
    {100, 234, {0x00, 0x00, 0x10, 0x80}, 4.125, "4"},
};
static_assert(std::size(kChannelCases) == kChannelCount);

TEST(ChannelTable, EveryChannelDecodesAndShowsItsHandComputedValue) {
    auto frame = testing::BeaconFrame();
    for (const ChannelCase& c : kChannelCases) {
        std::ranges::copy(c.bytes, frame.begin() + (c.position - 1));
    }
    FrameBuffer buffer{};
    std::ranges::copy(frame, buffer.begin() + 1);
    std::array<double, kChannelCount> values{};
    DecodeChannels(buffer, values);

    for (int i = 0; i < kChannelCount; ++i) {
        const ChannelCase& c = kChannelCases[i];
        SCOPED_TRACE("channel " + std::to_string(c.channel));
        ASSERT_EQ(c.channel, i);
        EXPECT_EQ(values[i], c.value) << std::setprecision(17) << "decoded " << values[i];
        const std::optional<QString> text = ChannelDisplayText(c.channel, c.value, QLocale::c());
        EXPECT_EQ(text.value_or(QStringLiteral("(no text)")).toStdString(), c.text);
    }
}

struct CatalogueCase {
    int channel;
    std::string caption;
    std::string unit;
    DisplayRule rule;
    std::vector<std::pair<int, std::string>> names;
};

const CatalogueCase kCatalogueCases[] = {
    {0,
     "SW Mode",
     "",
     DisplayRule::Enumeration,
     {{0, "INIT"},
      {1, "DETUMB"},
      {2, "STANDBY"},
      {3, "OPERATIONAL"},
      {4, "SAFE"},
      {5, "TRANSPONDER"}}},
    {1,
     "Last Reset Reason",
     "",
     DisplayRule::Enumeration,
     {{0, "FIRST START"},
      {128, "TC INIT RECEIVED"},
      {129, "NO TC SINCE 4 DAYS"},
      {130, "UNKNOWN"}}},
    {2, "Reset Order", "", DisplayRule::Enumeration, {{0, "NO ORDER"}, {202, "BY TC"}}},
    {3, "NB Reset", "", DisplayRule::WholeNumber, {}},
    {4, "Format SD Card", "", DisplayRule::WholeNumber, {}},
    {5,
     "Depl Antenna",
     "",
     DisplayRule::Enumeration,
     {{0, "NOMINAL"}, {17, "NO DEPLOY"}, {219, "DEPLOYMENT DEBUG"}}},
    {6, "NB TM ", "", DisplayRule::TwoDecimals, {}},
    {7, "NB TC", "", DisplayRule::TwoDecimals, {}},
    {8, "NB TC Ping", "", DisplayRule::TwoDecimals, {}},
    {9, "NB Bad TC", "", DisplayRule::TwoDecimals, {}},
    {10, "NB TM in SDCard", "", DisplayRule::TwoDecimals, {}},
    {11, "RF refl Pow TX", "mW", DisplayRule::TwoDecimals, {}},
    {12, "RF forw Pow TX", "mW", DisplayRule::TwoDecimals, {}},
    {13, "TRXVU TX Volt", "V", DisplayRule::TwoDecimals, {}},
    {14, "TRXVU TX Curr", "mA", DisplayRule::TwoDecimals, {}},
    {15, "TX Current", "mA", DisplayRule::TwoDecimals, {}},
    {16, "RX Current", "mA", DisplayRule::TwoDecimals, {}},
    {17, "PA Current", "mA", DisplayRule::TwoDecimals, {}},
    {18, "PA Temp", "C", DisplayRule::TwoDecimals, {}},
    {19, "LO Temp", "C", DisplayRule::TwoDecimals, {}},
    {20, "RX Doppler", "Hz", DisplayRule::TwoDecimals, {}},
    {21, "RX RSSI", "dBm", DisplayRule::TwoDecimals, {}},
    {22, "TRXVU RX Volt", "V", DisplayRule::TwoDecimals, {}},
    {23, "TRXVU RX Curr", "mA", DisplayRule::TwoDecimals, {}},
    {24, "TX Curr", "mA", DisplayRule::TwoDecimals, {}},
    {25, "RX Curr", "mA", DisplayRule::TwoDecimals, {}},
    {26, "PA Curr", "mA", DisplayRule::TwoDecimals, {}},
    {27, "PA Temp", "C", DisplayRule::TwoDecimals, {}},
    {28, "LO Temp", "C", DisplayRule::TwoDecimals, {}},
    {29,
     "IMTQ State Mode",
     "",
     DisplayRule::Enumeration,
     {{0, "IDLE"}, {1, "SELFTEST"}, {2, "DETUMBLE"}}},
    {30, "Coil X Curr", "mA", DisplayRule::TwoDecimals, {}},
    {31, "Coil Y Curr", "mA", DisplayRule::TwoDecimals, {}},
    {32, "Coil Z Curr", "mA", DisplayRule::TwoDecimals, {}},
    {33, "Coil X Temp", "C", DisplayRule::TwoDecimals, {}},
    {34, "Coil Y Temp", "C", DisplayRule::TwoDecimals, {}},
    {35, "Coil Z Temp", "C", DisplayRule::TwoDecimals, {}},
    {36, "MCU Temp", "", DisplayRule::TwoDecimals, {}},
    {37, "A Ant Temp", "", DisplayRule::TwoDecimals, {}},
    {38, "A Ant Depl Stat", "", DisplayRule::TwoDecimals, {}},
    {39, "BRD Volt raw", "", DisplayRule::WholeNumber, {}},
    {40, "Temp raw", "", DisplayRule::WholeNumber, {}},
    {41, "V Dist In raw", "", DisplayRule::WholeNumber, {}},
    {42, "I Dist In raw", "", DisplayRule::WholeNumber, {}},
    {43, "P Dist in raw", "", DisplayRule::WholeNumber, {}},
    {44, "Batt Volt In raw", "", DisplayRule::WholeNumber, {}},
    {45, "Batt Curr In raw", "", DisplayRule::WholeNumber, {}},
    {46, "Batt Pow In raw", "", DisplayRule::WholeNumber, {}},
    {47, "Stat OBC on", "", DisplayRule::WholeNumber, {}},
    {48, "Stat OBC ocf", "", DisplayRule::WholeNumber, {}},
    {49, "Battery Status", "", DisplayRule::WholeNumber, {}},
    {50, "Batt Temp 2 raw", "", DisplayRule::WholeNumber, {}},
    {51, "VD0 Volt", "", DisplayRule::WholeNumber, {}},
    {52, "VD1 Volt", "", DisplayRule::WholeNumber, {}},
    {53, "VD2 Volt", "", DisplayRule::WholeNumber, {}},
    {54, "OBC 00 Volt", "V", DisplayRule::TwoDecimals, {}},
    {55, "OBC 00 Curr", "mA", DisplayRule::TwoDecimals, {}},
    {56, "OBC 00 Power", "mW", DisplayRule::TwoDecimals, {}},
    {57, "OBC 01 Volt", "V", DisplayRule::TwoDecimals, {}},
    {58, "OBC 01 Curr", "mA", DisplayRule::TwoDecimals, {}},
    {59, "OBC 01 Power", "mW", DisplayRule::TwoDecimals, {}},
    {60, "OBC 02 Volt", "V", DisplayRule::TwoDecimals, {}},
    {61, "OBC 02 Curr", "mA", DisplayRule::TwoDecimals, {}},
    {62, "OBC 02 Power", "mW", DisplayRule::TwoDecimals, {}},
    {63, "OBC 03 Volt", "V", DisplayRule::TwoDecimals, {}},
    {64, "OBC 03 Curr", "mA", DisplayRule::TwoDecimals, {}},
    {65, "OBC 03 Power", "mW", DisplayRule::TwoDecimals, {}},
    {66, "OBC 05 Volt", "V", DisplayRule::TwoDecimals, {}},
    {67, "OBC 05 Curr", "mA", DisplayRule::TwoDecimals, {}},
    {68, "OBC 05 Power", "mW", DisplayRule::TwoDecimals, {}},
    {69, "OBC 06 Volt", "V", DisplayRule::TwoDecimals, {}},
    {70, "OBC 06 Curr", "mA", DisplayRule::TwoDecimals, {}},
    {71, "OBC 06 Power", "mW", DisplayRule::TwoDecimals, {}},
    {72, "STID Status", "", DisplayRule::WholeNumber, {}},
    {73, "IVID Status", "", DisplayRule::WholeNumber, {}},
    {74, "RC Status", "", DisplayRule::WholeNumber, {}},
    {75, "BID Status", "", DisplayRule::WholeNumber, {}},
    {76, "Cmd Err Status", "", DisplayRule::WholeNumber, {}},
    {77, "Stat Status", "", DisplayRule::WholeNumber, {}},
    {78,
     "Mode",
     "",
     DisplayRule::Enumeration,
     {{0, "STARTUP"}, {1, "NOMINAL"}, {2, "SAFETY"}, {3, "EMERGENCY LOW POWER 8"}}},
    {79, "Conf", "", DisplayRule::WholeNumber, {}},
    {80,
     "Reset Cause",
     "",
     DisplayRule::Enumeration,
     {{0, "POWER ON"},
      {1, "WATCHDOG"},
      {2, "COMMANDED"},
      {3, "CONTROL SYSTEM RESET"},
      {4, "EMERGENCY LOW POWER"}}},
    {81, "Uptime", "", DisplayRule::WholeNumber, {}},
    {82, "Error", "", DisplayRule::WholeNumber, {}},
    {83, "PWR On Count", "", DisplayRule::WholeNumber, {}},
    {84, "Watchdog Count", "", DisplayRule::WholeNumber, {}},
    {85, "Cmd Count", "", DisplayRule::WholeNumber, {}},
    {86, "MCU Count", "", DisplayRule::WholeNumber, {}},
    {87, "EMLopo Count", "", DisplayRule::WholeNumber, {}},
    {88, "Prev Cmd elapsed", "", DisplayRule::WholeNumber, {}},
    {89, "Photodiode 1", "", DisplayRule::WholeNumber, {}},
    {90, "Photodiode 2", "", DisplayRule::WholeNumber, {}},
    {91, "Photodiode 3", "", DisplayRule::WholeNumber, {}},
    {92, "Photodiode 4", "", DisplayRule::WholeNumber, {}},
    {93, "Photodiode 5", "", DisplayRule::WholeNumber, {}},
    {94, "Photodiode 6", "", DisplayRule::WholeNumber, {}},
    {95, "Panel Temp 1", "", DisplayRule::WholeNumber, {}},
    {96, "Panel Temp 2", "", DisplayRule::WholeNumber, {}},
    {97, "Panel Temp 3", "", DisplayRule::WholeNumber, {}},
    {98, "Panel Temp 4", "", DisplayRule::WholeNumber, {}},
    {99, "Panel Temp 5", "", DisplayRule::WholeNumber, {}},
    {100, "Panel Temp 6", "", DisplayRule::WholeNumber, {}},
};
static_assert(std::size(kCatalogueCases) == kChannelCount);

TEST(ChannelTable, EveryChannelHasItsCaptionUnitRuleAndNames) {
    for (int i = 0; i < kChannelCount; ++i) {
        const CatalogueCase& c = kCatalogueCases[i];
        SCOPED_TRACE("channel " + std::to_string(c.channel));
        ASSERT_EQ(c.channel, i);
        const ChannelInfo& info = Channel(c.channel);
        EXPECT_EQ(info.caption, c.caption);
        EXPECT_EQ(info.unit, c.unit);
        EXPECT_EQ(info.rule, c.rule);
        std::vector<std::pair<int, std::string>> names;
        for (const EnumText& name : info.names) {
            names.emplace_back(name.code, name.text);
        }
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
}  // namespace orventa
