#pragma once

#include <span>

#include "record_store.h"

namespace orventa {

class MainWindowElements;

enum class DisplayRule { Enumeration, WholeNumber, TwoDecimals };

struct EnumText {
    int code;
    const char* text;
};

struct ChannelInfo {
    const char* caption;  // exact, trailing blank of channel 6 included
    const char* unit;     // empty when the channel has none
    DisplayRule rule;
    std::span<const EnumText> names;  // only for DisplayRule::Enumeration
};

// The fixed description of channel 0..100.
const ChannelInfo& Channel(int channel);

// Writes the captions into Option1(0..100), then the units into Label1 of
// the channels that have one; the other labels are left untouched.
void InitChannelCatalogue(MainWindowElements& window);

}  // namespace orventa
