/*
 * Checks each channel twice: by decoding a known beacon frame and comparing values and texts, and
 * by comparing the catalogue entry with a second, written-out table. The decoding half copies the
 * frame into a buffer, runs DecodeChannels once and walks the expected cases. The catalogue half
 * looks up each channel and compares caption, unit, display rule and enumeration names. In both
 * halves the row number must equal the channel number, which is asserted before anything else in
 * the row is compared.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <iomanip>
#include <string>
#include <utility>
#include <vector>

#include "decoding/beacon_decoder.h"
#include "decoding/channel_catalogue.h"
#include "decoding/record_store.h"
#include "decoding/record_view.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

// The table itself lives in support/known_beacon.cpp, where the tests of the
// imports and of orventa-decode take their expected values from as well.
TEST(ChannelTable, EveryChannelDecodesAndShowsItsHandComputedValue) {
    const auto frame = testing::KnownBeacon();
    FrameBuffer buffer{};
    // The copy starts at element 1, because the readers count frame positions from 1. Starting at
    // 0 would shift each field by one byte.
    std::ranges::copy(frame, buffer.begin() + 1);
    // Starts at zero, so a channel that the decoder leaves out shows up as 0 wherever the expected
    // value is something else.
    std::array<double, kChannelCount> values{};
    DecodeChannels(buffer, values);

    const auto cases = testing::KnownChannelCases();
    // The loop below indexes the cases by channel number, so it must not start unless there is
    // exactly one case for each channel.
    ASSERT_EQ(cases.size(), std::size_t{kChannelCount});
    for (int i = 0; i < kChannelCount; ++i) {
        const testing::ChannelCase& c = cases[static_cast<std::size_t>(i)];
        SCOPED_TRACE("channel " + std::to_string(c.channel));
        // Ties the row to values[i]. ASSERT ends the test here, since after a row out of place the
        // later comparisons would report differences that mean nothing.
        ASSERT_EQ(c.channel, i);
        // The comparison is exact, so the order of arithmetic in the decoder counts down to the
        // last bit. Seventeen digits are enough to tell any two doubles apart in the failure text,
        // where the default six could print both alike.
        EXPECT_EQ(values[i], c.value) << std::setprecision(17) << "decoded " << values[i];
        // Formats the expected value and not the decoded one, so a decoding error does not show up
        // a second time as a display error. The C locale fixes the decimal point whatever the
        // machine is set to.
        EXPECT_EQ(ChannelDisplayText(c.channel, c.value, QLocale::c()).toStdString(), c.text);
    }
}

// Expected entry for one channel, kept separate from the catalogue so that an accidental edit
// there is noticed. An intended change has to be made in both places.
struct CatalogueCase {
    int channel;
    std::string caption;
    // Empty for a channel without a unit.
    std::string unit;
    // Decides how a value becomes text: as a name, a whole number or a number with two decimals.
    DisplayRule rule;
    // Codes and their texts in catalogue order. The codes may have gaps, as 0 and 202 do for
    // channel 2, so a name has to be found by its code and not by its place in the list.
    std::vector<std::pair<int, std::string>> names;
};

// The rows must stay in channel order, because the row number is compared with the channel. Only
// the Enumeration rows carry names. A unit and a display rule are independent of each other:
// channels 36 to 38 show two decimals without a unit, while the raw readings from 39 on are whole
// numbers. Captions are compared exactly, including the trailing blank of channel 6 and the ones
// that occur twice.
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
// Stops the build when a channel is added or removed without its row here, which also keeps the
// index in the loop below inside the table.
static_assert(std::size(kCatalogueCases) == kChannelCount);

TEST(ChannelTable, EveryChannelHasItsCaptionUnitRuleAndNames) {
    for (int i = 0; i < kChannelCount; ++i) {
        const CatalogueCase& c = kCatalogueCases[i];
        SCOPED_TRACE("channel " + std::to_string(c.channel));
        // The size check cannot notice two rows that changed places or a number entered twice;
        // this comparison does.
        ASSERT_EQ(c.channel, i);
        const ChannelInfo& info = Channel(c.channel);
        EXPECT_EQ(info.caption, c.caption);
        EXPECT_EQ(info.unit, c.unit);
        EXPECT_EQ(info.rule, c.rule);
        // The names are brought into the same form as the expected ones, so that a single
        // comparison covers their number, order, codes and texts.
        std::vector<std::pair<int, std::string>> names;
        for (const EnumText& name : info.names) {
            names.emplace_back(name.code, name.text);
        }
        // Also holds for the channels without an enumeration, where both lists have to be empty.
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
}  // namespace orventa
