#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "live_client.h"

namespace orventa {

class MainWindowElements;

// Shape10's fill colour for the state: grey when closed, green when
// connected, red on an error, yellow in between.
std::uint32_t LiveStateLampColor(LiveState state);

// The window's side of the TCP client: the check box Check5 that opens and
// closes the connection, the state text in Label2 and the lamp Shape10,
// refreshed by Timer1 once a second.
class LiveClientControls : public QObject {
    Q_OBJECT

  public:
    // Timer1 runs from here on.
    LiveClientControls(LiveKissClient& client, MainWindowElements& window,
                       QObject* parent = nullptr);

    // Checked: connects and starts Timer1. Cleared: closes the connection,
    // shows the closed state at once and stops Timer1. The box stays checked
    // when the server closes the connection or an error occurs.
    void Check5Click(bool checked);
    // Label2 = WinsockStateText().
    void Timer1Tick();
    // Sets Shape10's colour for the client's state and returns its text.
    QString WinsockStateText();

    const QTimer& Timer1() const { return timer1_; }

  private:
    LiveKissClient& client_;
    MainWindowElements& window_;
    QTimer timer1_;
};

}  // namespace orventa
