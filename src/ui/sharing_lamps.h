#pragma once

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;

namespace orventa {

// Two small lamps beside the connection's, each with its caption and a
// tooltip that says the whole state: "SiDS" for frame forwarding and
// "Archive" for the telemetry archive. They keep the state while the status
// line says what just happened.
class SharingLamps : public QWidget {
    Q_OBJECT

  public:
    enum class State {
        Off,      // grey: not set up
        Working,  // green: nothing waits
        Waiting,  // yellow: frames wait, or another program sends them
        Failing,  // red: the server or the database takes none now
    };

    explicit SharingLamps(QWidget* parent = nullptr);

    void SetForwarding(State state, const QString& toolTip);
    void SetArchive(State state, const QString& toolTip);

    State Forwarding() const { return forwarding_; }
    State Archive() const { return archive_; }

  private:
    struct Lamp {
        QFrame* light;
        QLabel* caption;
    };
    Lamp MakeLamp(const QString& caption, const char* name, int left);
    static void Show(Lamp lamp, State state, const QString& toolTip);

    Lamp forwardingLamp_;
    Lamp archiveLamp_;
    State forwarding_ = State::Off;
    State archive_ = State::Off;
};

}  // namespace orventa
