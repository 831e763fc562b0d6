#include "live_client_controls.h"

#include "decoding/main_window_elements.h"

namespace orventa {

namespace {
constexpr std::uint32_t kGrey = 0xC0C0C0;
constexpr std::uint32_t kYellow = 0xFFFF00;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr int kTimer1Interval = 1000;  // ms
}  // namespace

std::uint32_t LiveStateLampColor(LiveState state) {
    switch (state) {
        case LiveState::Closed:
            return kGrey;
        case LiveState::Connected:
            return kGreen;
        case LiveState::Error:
            return kRed;
        default:
            return kYellow;
    }
}

LiveClientControls::LiveClientControls(LiveKissClient& client, MainWindowElements& window,
                                       QObject* parent)
    : QObject(parent), client_(client), window_(window) {
    timer1_.setInterval(kTimer1Interval);
    connect(&timer1_, &QTimer::timeout, this, &LiveClientControls::Timer1Tick);
    timer1_.start();
}

void LiveClientControls::Check5Click(bool checked) {
    if (checked) {
        client_.Connect();
        timer1_.start();
    } else {
        client_.Disconnect();
        timer1_.stop();
    }
    // Shown at once, not only at the next tick.
    window_.SetLabel2Caption(WinsockStateText());
}

void LiveClientControls::Timer1Tick() {
    window_.SetLabel2Caption(WinsockStateText());
}

QString LiveClientControls::WinsockStateText() {
    const LiveState state = client_.State();
    window_.SetShape10FillColor(LiveStateLampColor(state));
    return LiveStateText(state);
}

}  // namespace orventa
