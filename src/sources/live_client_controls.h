#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "live_client.h"
#include "live_reconnect.h"

namespace orventa {

class MainWindowElements;

// Shape10's fill colour for the state: grey when closed, green when
// connected, red on an error, yellow in between.
std::uint32_t LiveStateLampColor(LiveState state);

// "just now", "12 s ago", "3 min ago", "2 h ago", "4 days ago".
QString AgoText(qint64 milliseconds);

// The window's side of the TCP client: the check box Check5 that opens and
// closes the connection, the state text in Label2 and the lamp Shape10 with
// its tooltip, refreshed by Timer1 once a second. While Check5 is ticked a
// connection that ends is made again, with the waits orventa-decode --live
// uses (LiveReconnector); Label2 then says when.
class LiveClientControls : public QObject {
    Q_OBJECT

  public:
    // Timer1 runs from here on. clock: for the reconnect waits (tests).
    LiveClientControls(LiveKissClient& client, MainWindowElements& window,
                       QObject* parent = nullptr, ReconnectDelay::Clock clock = {});

    // Checked: connects, and again whenever the connection ends; starts
    // Timer1. Cleared: closes the connection, connects no more, shows the
    // closed state at once and stops Timer1.
    void Check5Click(bool checked);
    // Label2, Shape10 and its tooltip for the client's state.
    void Timer1Tick();
    // Sets Shape10's colour for the client's state and returns its text.
    QString WinsockStateText();

    const QTimer& Timer1() const { return timer1_; }
    const LiveReconnector& Reconnector() const { return reconnector_; }

  private:
    QString LampToolTip() const;

    LiveKissClient& client_;
    MainWindowElements& window_;
    LiveReconnector reconnector_;
    QTimer timer1_;
    QString endReason_;     // why the last connection ended
    QElapsedTimer lastFrame_;  // since the last whole frame
};

}  // namespace orventa
