#include "live_reconnect.h"

#include <QElapsedTimer>
#include <algorithm>
#include <utility>

#include "live_client.h"

namespace orventa {

namespace {

qint64 SteadyMilliseconds() {
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

}  // namespace

ReconnectDelay::ReconnectDelay(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(&SteadyMilliseconds)) {}

void ReconnectDelay::Connected() {
    connectedAt_ = clock_();
    decoded_ = false;
}

void ReconnectDelay::FrameDecoded() {
    decoded_ = true;
}

void ReconnectDelay::Reset() {
    seconds_ = kFirstSeconds;
    connectedAt_ = -1;
    decoded_ = false;
}

int ReconnectDelay::Next() {
    const bool lasted = connectedAt_ >= 0 && clock_() - connectedAt_ >= kGoodConnectionMs;
    if (decoded_ || lasted) {
        seconds_ = kFirstSeconds;
    }
    connectedAt_ = -1;
    decoded_ = false;
    const int now = seconds_;
    seconds_ = std::min(2 * seconds_, kLastSeconds);
    return now;
}

LiveReconnector::LiveReconnector(LiveKissClient& client, ReconnectDelay::Clock clock,
                                 QObject* parent)
    : QObject(parent), client_(client), delay_(std::move(clock)) {
    timer_.setSingleShot(true);
    // The wait said is the wait kept: a coarse timer may run a few percent
    // longer, which the text would round up to another second.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (active_) {
            client_.Connect();
        }
    });
    connect(&client_, &LiveKissClient::connected, this, [this] {
        everConnected_ = true;
        delay_.Connected();
    });
    // A whole KISS data frame, whatever became of it (a full store, a log
    // at its limit): the server does deliver.
    connect(&client_, &LiveKissClient::recordCounted, this, [this] { delay_.FrameDecoded(); });
    connect(&client_, &LiveKissClient::dataFrameReceived, this, [this] { delay_.FrameDecoded(); });
    connect(&client_, &LiveKissClient::dataFrameOverLogLimit, this,
            [this] { delay_.FrameDecoded(); });
    connect(&client_, &LiveKissClient::connectionEnded, this, [this](const QString& reason) {
        if (!active_) {
            return;
        }
        const int seconds = delay_.Next();
        waitEnds_.setRemainingTime(seconds * 1000);
        timer_.start(seconds * 1000);
        emit waiting(reason, seconds);
    });
}

void LiveReconnector::Start() {
    timer_.stop();  // a new start connects now
    active_ = true;
    everConnected_ = false;
    delay_.Reset();
    client_.Connect();
}

void LiveReconnector::Stop() {
    active_ = false;
    timer_.stop();
}

int LiveReconnector::SecondsLeft() const {
    if (!timer_.isActive()) {
        return 0;
    }
    return static_cast<int>((std::max<qint64>(waitEnds_.remainingTime(), 0) + 999) / 1000);
}

}  // namespace orventa
