#include "channel_selection.h"

#include "channel_chart.h"
#include "main_window_elements.h"
#include "record_view.h"

namespace orventa {

namespace {
// Both bits of the key query: down now, and pressed since the last query.
constexpr std::int16_t kHeldAndNewlyPressed = -32767;
}  // namespace

QString ChannelTitle(const MainWindowElements& window, int channel) {
    const QString unit = window.Label1Caption(channel);
    const QString caption = window.Option1Caption(channel);
    return unit.isEmpty() ? caption : caption + QStringLiteral(" (") + unit + u')';
}

bool SelectChannel(RecordStore& store, MainWindowElements& window, int index) {
    store.CurrentChannel = index;
    window.SetFrame1Caption(ChannelTitle(window, index));
    window.ShowCounterText(NavigatorCounterText(store, window));
    for (int ch = 0; ch < kChannelCount; ++ch) {
        window.SetText1Highlighted(ch, ch == index);
        if (ch != index) {
            window.SetOption1Checked(ch, false);
        }
    }
    // Both keys are always asked, in this order, so that each query resets
    // its "pressed since" bit.
    const std::int16_t shift = window.AsyncKeyState(kVkShift);
    const std::int16_t rightButton = window.AsyncKeyState(kVkRightButton);
    if (shift == kHeldAndNewlyPressed || rightButton == kHeldAndNewlyPressed) {
        return false;
    }
    PlotChannel(store, window, index);
    return true;
}

}  // namespace orventa
