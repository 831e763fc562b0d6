/*
 * Holds the fixed table that gives each channel its caption, unit, display rule and, for coded
 * channels, the texts of its codes. A channel's number is its position in the table; captions
 * repeat ("PA Temp" is both 18 and 27), so only the number identifies a channel. The text lists
 * are static arrays that the rows refer to through spans, without copying them.
 * InitChannelCatalogue copies captions and units into the window, and channel titles and chart
 * legends are later read back from the window, not from the table, so it has to run before a
 * channel is selected.
 */
#include "channel_catalogue.h"

#include <array>

#include "main_window_elements.h"

namespace orventa {

namespace {

// Channel 0 refers to this list. The codes run from 0 to 5 without a gap, yet each entry carries
// its own code, so a text belongs to the code beside it and not to its position.
constexpr EnumText kSwMode[] = {{0, "INIT"},        {1, "DETUMB"}, {2, "STANDBY"},
                                {3, "OPERATIONAL"}, {4, "SAFE"},   {5, "TRANSPONDER"}};
// Texts of channel 1. The codes jump from 0 to 128, so position and code differ: 129 sits at index
// 2. A one-byte field has to be read as unsigned to match, since the byte 128 read as signed is
// -128.
constexpr EnumText kLastResetReason[] = {
    {0, "FIRST START"}, {128, "TC INIT RECEIVED"}, {129, "NO TC SINCE 4 DAYS"}, {130, "UNKNOWN"}};
// Texts of channel 2. Only 0 and 202 are named; a byte of 202 read as signed would be -54 and
// equal neither code.
constexpr EnumText kResetOrder[] = {{0, "NO ORDER"}, {202, "BY TC"}};
// Texts of channel 5, with gaps between 0, 17 and 219. A value such as 1 has no entry, so a search
// of this list has to allow for finding nothing.
constexpr EnumText kDeplAntenna[] = {{0, "NOMINAL"}, {17, "NO DEPLOY"}, {219, "DEPLOYMENT DEBUG"}};
// Texts of channel 29. Code 2 is DETUMBLE here, while DETUMB in the list of channel 0 is code 1,
// so the two lists cannot stand in for each other.
constexpr EnumText kImtqStateMode[] = {{0, "IDLE"}, {1, "SELFTEST"}, {2, "DETUMBLE"}};
// Texts of channel 78. The same code reads differently in the list of channel 0: 2 is SAFETY here
// and STANDBY there.
constexpr EnumText kMode[] = {
    {0, "STARTUP"}, {1, "NOMINAL"}, {2, "SAFETY"}, {3, "EMERGENCY LOW POWER 8"}};
// Texts of channel 80, separate from the reset list of channel 1: 0 is POWER ON here but FIRST
// START there. The span in the row takes its length from this array, so a new entry needs no count
// changed elsewhere.
constexpr EnumText kResetCause[] = {{0, "POWER ON"},
                                    {1, "WATCHDOG"},
                                    {2, "COMMANDED"},
                                    {3, "CONTROL SYSTEM RESET"},
                                    {4, "EMERGENCY LOW POWER"}};

// A checked container: an index out of range aborts in the test builds.
const std::array<ChannelInfo, kChannelCount> kChannels = {{
    {"SW Mode", "", DisplayRule::Enumeration, kSwMode},                     // 0
    {"Last Reset Reason", "", DisplayRule::Enumeration, kLastResetReason},  // 1
    {"Reset Order", "", DisplayRule::Enumeration, kResetOrder},             // 2
    {"NB Reset", "", DisplayRule::WholeNumber, {}},                         // 3
    {"Format SD Card", "", DisplayRule::WholeNumber, {}},                   // 4
    {"Depl Antenna", "", DisplayRule::Enumeration, kDeplAntenna},           // 5
    {"NB TM ", "", DisplayRule::TwoDecimals, {}},                           // 6
    {"NB TC", "", DisplayRule::TwoDecimals, {}},                            // 7
    {"NB TC Ping", "", DisplayRule::TwoDecimals, {}},                       // 8
    {"NB Bad TC", "", DisplayRule::TwoDecimals, {}},                        // 9
    {"NB TM in SDCard", "", DisplayRule::TwoDecimals, {}},                  // 10
    {"RF refl Pow TX", "mW", DisplayRule::TwoDecimals, {}},                 // 11
    {"RF forw Pow TX", "mW", DisplayRule::TwoDecimals, {}},                 // 12
    {"TRXVU TX Volt", "V", DisplayRule::TwoDecimals, {}},                   // 13
    {"TRXVU TX Curr", "mA", DisplayRule::TwoDecimals, {}},                  // 14
    {"TX Current", "mA", DisplayRule::TwoDecimals, {}},                     // 15
    {"RX Current", "mA", DisplayRule::TwoDecimals, {}},                     // 16
    {"PA Current", "mA", DisplayRule::TwoDecimals, {}},                     // 17
    {"PA Temp", "C", DisplayRule::TwoDecimals, {}},                         // 18
    {"LO Temp", "C", DisplayRule::TwoDecimals, {}},                         // 19
    {"RX Doppler", "Hz", DisplayRule::TwoDecimals, {}},                     // 20
    {"RX RSSI", "dBm", DisplayRule::TwoDecimals, {}},                       // 21
    {"TRXVU RX Volt", "V", DisplayRule::TwoDecimals, {}},                   // 22
    {"TRXVU RX Curr", "mA", DisplayRule::TwoDecimals, {}},                  // 23
    {"TX Curr", "mA", DisplayRule::TwoDecimals, {}},                        // 24
    {"RX Curr", "mA", DisplayRule::TwoDecimals, {}},                        // 25
    {"PA Curr", "mA", DisplayRule::TwoDecimals, {}},                        // 26
    {"PA Temp", "C", DisplayRule::TwoDecimals, {}},                         // 27
    {"LO Temp", "C", DisplayRule::TwoDecimals, {}},                         // 28
    {"IMTQ State Mode", "", DisplayRule::Enumeration, kImtqStateMode},      // 29
    {"Coil X Curr", "mA", DisplayRule::TwoDecimals, {}},                    // 30
    {"Coil Y Curr", "mA", DisplayRule::TwoDecimals, {}},                    // 31
    {"Coil Z Curr", "mA", DisplayRule::TwoDecimals, {}},                    // 32
    {"Coil X Temp", "C", DisplayRule::TwoDecimals, {}},                     // 33
    {"Coil Y Temp", "C", DisplayRule::TwoDecimals, {}},                     // 34
    {"Coil Z Temp", "C", DisplayRule::TwoDecimals, {}},                     // 35
    {"MCU Temp", "", DisplayRule::TwoDecimals, {}},                         // 36
    {"A Ant Temp", "", DisplayRule::TwoDecimals, {}},                       // 37
    {"A Ant Depl Stat", "", DisplayRule::TwoDecimals, {}},                  // 38
    {"BRD Volt raw", "", DisplayRule::WholeNumber, {}},                     // 39
    {"Temp raw", "", DisplayRule::WholeNumber, {}},                         // 40
    {"V Dist In raw", "", DisplayRule::WholeNumber, {}},                    // 41
    {"I Dist In raw", "", DisplayRule::WholeNumber, {}},                    // 42
    {"P Dist in raw", "", DisplayRule::WholeNumber, {}},                    // 43
    {"Batt Volt In raw", "", DisplayRule::WholeNumber, {}},                 // 44
    {"Batt Curr In raw", "", DisplayRule::WholeNumber, {}},                 // 45
    {"Batt Pow In raw", "", DisplayRule::WholeNumber, {}},                  // 46
    {"Stat OBC on", "", DisplayRule::WholeNumber, {}},                      // 47
    {"Stat OBC ocf", "", DisplayRule::WholeNumber, {}},                     // 48
    {"Battery Status", "", DisplayRule::WholeNumber, {}},                   // 49
    {"Batt Temp 2 raw", "", DisplayRule::WholeNumber, {}},                  // 50
    {"VD0 Volt", "", DisplayRule::WholeNumber, {}},                         // 51
    {"VD1 Volt", "", DisplayRule::WholeNumber, {}},                         // 52
    {"VD2 Volt", "", DisplayRule::WholeNumber, {}},                         // 53
    {"OBC 00 Volt", "V", DisplayRule::TwoDecimals, {}},                     // 54
    {"OBC 00 Curr", "mA", DisplayRule::TwoDecimals, {}},                    // 55
    {"OBC 00 Power", "mW", DisplayRule::TwoDecimals, {}},                   // 56
    {"OBC 01 Volt", "V", DisplayRule::TwoDecimals, {}},                     // 57
    {"OBC 01 Curr", "mA", DisplayRule::TwoDecimals, {}},                    // 58
    {"OBC 01 Power", "mW", DisplayRule::TwoDecimals, {}},                   // 59
    {"OBC 02 Volt", "V", DisplayRule::TwoDecimals, {}},                     // 60
    {"OBC 02 Curr", "mA", DisplayRule::TwoDecimals, {}},                    // 61
    {"OBC 02 Power", "mW", DisplayRule::TwoDecimals, {}},                   // 62
    {"OBC 03 Volt", "V", DisplayRule::TwoDecimals, {}},                     // 63
    {"OBC 03 Curr", "mA", DisplayRule::TwoDecimals, {}},                    // 64
    {"OBC 03 Power", "mW", DisplayRule::TwoDecimals, {}},                   // 65
    {"OBC 05 Volt", "V", DisplayRule::TwoDecimals, {}},                     // 66
    {"OBC 05 Curr", "mA", DisplayRule::TwoDecimals, {}},                    // 67
    {"OBC 05 Power", "mW", DisplayRule::TwoDecimals, {}},                   // 68
    {"OBC 06 Volt", "V", DisplayRule::TwoDecimals, {}},                     // 69
    {"OBC 06 Curr", "mA", DisplayRule::TwoDecimals, {}},                    // 70
    {"OBC 06 Power", "mW", DisplayRule::TwoDecimals, {}},                   // 71
    {"STID Status", "", DisplayRule::WholeNumber, {}},                      // 72
    {"IVID Status", "", DisplayRule::WholeNumber, {}},                      // 73
    {"RC Status", "", DisplayRule::WholeNumber, {}},                        // 74
    {"BID Status", "", DisplayRule::WholeNumber, {}},                       // 75
    {"Cmd Err Status", "", DisplayRule::WholeNumber, {}},                   // 76
    {"Stat Status", "", DisplayRule::WholeNumber, {}},                      // 77
    {"Mode", "", DisplayRule::Enumeration, kMode},                          // 78
    {"Conf", "", DisplayRule::WholeNumber, {}},                             // 79
    {"Reset Cause", "", DisplayRule::Enumeration, kResetCause},             // 80
    {"Uptime", "", DisplayRule::WholeNumber, {}},                           // 81
    {"Error", "", DisplayRule::WholeNumber, {}},                            // 82
    {"PWR On Count", "", DisplayRule::WholeNumber, {}},                     // 83
    {"Watchdog Count", "", DisplayRule::WholeNumber, {}},                   // 84
    {"Cmd Count", "", DisplayRule::WholeNumber, {}},                        // 85
    {"MCU Count", "", DisplayRule::WholeNumber, {}},                        // 86
    {"EMLopo Count", "", DisplayRule::WholeNumber, {}},                     // 87
    {"Prev Cmd elapsed", "", DisplayRule::WholeNumber, {}},                 // 88
    {"Photodiode 1", "", DisplayRule::WholeNumber, {}},                     // 89
    {"Photodiode 2", "", DisplayRule::WholeNumber, {}},                     // 90
    {"Photodiode 3", "", DisplayRule::WholeNumber, {}},                     // 91
    {"Photodiode 4", "", DisplayRule::WholeNumber, {}},                     // 92
    {"Photodiode 5", "", DisplayRule::WholeNumber, {}},                     // 93
    {"Photodiode 6", "", DisplayRule::WholeNumber, {}},                     // 94
    {"Panel Temp 1", "", DisplayRule::WholeNumber, {}},                     // 95
    {"Panel Temp 2", "", DisplayRule::WholeNumber, {}},                     // 96
    {"Panel Temp 3", "", DisplayRule::WholeNumber, {}},                     // 97
    {"Panel Temp 4", "", DisplayRule::WholeNumber, {}},                     // 98
    {"Panel Temp 5", "", DisplayRule::WholeNumber, {}},                     // 99
    {"Panel Temp 6", "", DisplayRule::WholeNumber, {}},                     // 100
}};

}  // namespace

// The reference points into the static table, so it stays valid while the program runs and nothing
// is copied. PlotChannel uses the same channel number to index a record's Values, so a row
// inserted in the middle of the table would shift every later channel away from its values.
const ChannelInfo& Channel(int channel) {
    // An ordinary build does not check the index, so the caller has to keep it within 0 to 100.
    return kChannels[channel];
}

// Fills the window from the table in two passes, with the row index as the channel number in both.
// Row 11, for example, sets Option1(11) to "RF refl Pow TX" and Label1(11) to "mW", which
// ChannelTitle later joins to "RF refl Pow TX (mW)".
void InitChannelCatalogue(MainWindowElements& window) {
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // fromLatin1 turns each byte into one character and trims nothing, so the trailing blank
        // of "NB TM " reaches the window.
        window.SetOption1Caption(ch, QString::fromLatin1(kChannels[ch].caption));
    }
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // The test reads the first character of the unit, so a channel without one needs an empty
        // string, not a null pointer. A table with fewer rows than kChannelCount would still
        // compile, but its last rows would hold null pointers and this read would fail.
        if (kChannels[ch].unit[0] != '\0') {
            // Channels skipped by the test keep the text their label already has. If that is
            // empty, as for channel 0 in a new InMemoryMainWindow, ChannelTitle leaves out the
            // brackets.
            window.SetLabel1Caption(ch, QString::fromLatin1(kChannels[ch].unit));
        }
    }
}

}  // namespace orventa
