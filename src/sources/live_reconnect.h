#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace orventa {

class LiveKissClient;

// The wait before connecting again after a connection ended or failed:
// 1 s, then doubling (2, 4 … 32 s) up to 60 s while attempts fail or the
// server closes without having delivered a decoded frame; back to 1 s after
// a connection that delivered a decoded frame or lasted 30 s. A server that
// writes "busy" and hangs up is tried less and less often, not every second.
class ReconnectDelay {
  public:
    static constexpr int kFirstSeconds = 1;
    static constexpr int kLastSeconds = 60;
    // A connection that lasted this long was a good one, even without frames.
    static constexpr qint64 kGoodConnectionMs = 30 * 1000;

    // Milliseconds of a steady clock; QElapsedTimer's unless given.
    using Clock = std::function<qint64()>;
    explicit ReconnectDelay(Clock clock = {});

    // A connection is up.
    void Connected();
    // It delivered a whole KISS data frame.
    void FrameDecoded();
    // The seconds to wait now that the connection (or the attempt) ended.
    int Next();
    // From the first wait again.
    void Reset();

  private:
    Clock clock_;
    int seconds_ = kFirstSeconds;
    qint64 connectedAt_ = -1;  // while a connection is up
    bool decoded_ = false;
};

// Connects the client again whenever its connection ends, after the waits
// of ReconnectDelay, until Stop(): the same for the window (while "TCP
// client" is ticked) and orventa-decode --live.
class LiveReconnector : public QObject {
    Q_OBJECT

  public:
    explicit LiveReconnector(LiveKissClient& client, ReconnectDelay::Clock clock = {},
                             QObject* parent = nullptr);

    // Connects now, and again whenever the connection ends.
    void Start();
    // No more connecting again; a wait under way is dropped.
    void Stop();
    bool Active() const { return active_; }

    // Seconds until the next attempt, rounded up; 0 when none waits.
    int SecondsLeft() const;
    // Whether a connection was ever made since Start().
    bool EverConnected() const { return everConnected_; }

  signals:
    // The connection ended (reason as the client gave it) and the next
    // attempt comes in this many seconds.
    void waiting(const QString& reason, int seconds);

  private:
    LiveKissClient& client_;
    ReconnectDelay delay_;
    QTimer timer_;
    QDeadlineTimer waitEnds_;
    bool active_ = false;
    bool everConnected_ = false;
};

}  // namespace orventa
