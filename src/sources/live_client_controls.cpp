/*
 * Shows the live client's state as a lamp colour, a caption and a tooltip, and switches the
 * connection with its reconnecting on and off. A one-second timer polls the state, and the same
 * tick is called directly after a click or when a reconnect wait begins. Signals supply what
 * polling cannot tell: when the last frame came and why the connection ended.
 */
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

// Divisions round down, and each unit starts at two: 119,999 ms gives "119 s ago", 120,000 ms "2
// min ago", 48 hours "2 days ago". So no singular form is needed.
QString AgoText(qint64 milliseconds) {
    const qint64 seconds = milliseconds / 1000;
    if (seconds < 1) {
        return QStringLiteral("just now");
    }
    if (seconds < 120) {
        return QStringLiteral("%1 s ago").arg(seconds);
    }
    if (seconds < 120 * 60) {
        return QStringLiteral("%1 min ago").arg(seconds / 60);
    }
    if (seconds < 48 * 3600) {
        return QStringLiteral("%1 h ago").arg(seconds / 3600);
    }
    return QStringLiteral("%1 days ago").arg(seconds / 86400);
}

LiveClientControls::LiveClientControls(LiveKissClient& client, MainWindowElements& window,
                                       QObject* parent, ReconnectDelay::Clock clock)
    : QObject(parent), client_(client), window_(window), reconnector_(client, std::move(clock)) {
    timer1_.setInterval(kTimer1Interval);
    connect(&timer1_, &QTimer::timeout, this, &LiveClientControls::Timer1Tick);
    timer1_.start();
    // A frame refused by the full daily log was still received, so both signals restart the clock.
    const auto frameCame = [this] { lastFrame_.start(); };
    connect(&client_, &LiveKissClient::dataFrameReceived, this, frameCame);
    connect(&client_, &LiveKissClient::dataFrameOverLogLimit, this, frameCame);
    connect(&client_, &LiveKissClient::connected, this, [this] { endReason_.clear(); });
    // Shown at once, not only at the next tick.
    connect(&reconnector_, &LiveReconnector::waiting, this, [this](const QString& reason, int) {
        endReason_ = reason;
        Timer1Tick();
    });
}

void LiveClientControls::Check5Click(bool checked) {
    if (checked) {
        endReason_.clear();
        reconnector_.Start();
        timer1_.start();
    } else {
        // The reconnector stops first, so that it does not follow the close with a new attempt.
        reconnector_.Stop();
        client_.Disconnect();
        timer1_.stop();
    }
    // Needed after switching off too: the timer is stopped and would leave the old state on
    // display.
    Timer1Tick();
}

void LiveClientControls::Timer1Tick() {
    // Called even when the countdown replaces its text, because it also colours the lamp.
    QString text = WinsockStateText();
    if (const int seconds = reconnector_.SecondsLeft(); seconds > 0) {
        text = QStringLiteral("Reconnecting in %1 s").arg(seconds);
    }
    window_.SetLabel2Caption(text);
    window_.SetShape10ToolTip(LampToolTip());
}

QString LiveClientControls::WinsockStateText() {
    const LiveState state = client_.State();
    window_.SetShape10FillColor(LiveStateLampColor(state));
    return LiveStateText(state);
}

QString LiveClientControls::LampToolTip() const {
    QString text = QStringLiteral("TCP client: ") + LiveStateText(client_.State());
    if (!endReason_.isEmpty()) {
        text += QStringLiteral(" (") + endReason_ + u')';
    }
    if (const int seconds = reconnector_.SecondsLeft(); seconds > 0) {
        text += QStringLiteral("; reconnecting in %1 s").arg(seconds);
    }
    // Invalid until the first frame; a reconnect does not reset it, so the age can span
    // connections.
    text += lastFrame_.isValid()
                ? QStringLiteral("; last frame ") + AgoText(lastFrame_.elapsed())
                : QStringLiteral("; no frame received yet");
    return text;
}

}  // namespace orventa
