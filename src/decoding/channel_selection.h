#pragma once

#include <QString>

#include "record_store.h"

namespace orventa {

class MainWindowElements;

// The chart frame's caption: the channel's name, with " (unit)" when the
// channel has a unit.
QString ChannelTitle(const MainWindowElements& window, int channel);

// A click on Option1(index): the channel becomes current, the frame names
// it, the counter is rewritten, its value box is highlighted and every other
// channel unselected, and the chart is redrawn, unless Shift or the right
// mouse button was pressed since the previous selection and is still held.
// Returns whether the chart was asked to redraw.
bool SelectChannel(RecordStore& store, MainWindowElements& window, int index);

}  // namespace orventa
