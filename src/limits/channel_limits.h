#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace orventa {

// How far a value is from its channel's normal range.
enum class LimitLevel { Normal, Warning, Alarm };

// A channel's limits, each optional: a value below the low or above the high
// warning limit is a warning, beyond an alarm limit an alarm. A value just
// at a limit is still within it.
struct ChannelLimit {
    std::optional<double> alarmLow, warningLow, warningHigh, alarmHigh;
};

struct LimitVerdict {
    LimitLevel level = LimitLevel::Normal;
    // The limit passed, e.g. "above the high alarm limit 8.4"; empty when
    // Normal.
    QString text;
};

// The limits of the channels (numbered from 0, as the grid's boxes are).
class ChannelLimits {
  public:
    static constexpr int kChannels = 101;

    void Set(int channel, const ChannelLimit& limit);
    const std::optional<ChannelLimit>& Of(int channel) const { return limits_[channel]; }
    bool IsEmpty() const;

    // The verdict on a value of the channel; a NaN is Normal.
    LimitVerdict Judge(int channel, double value) const;

  private:
    std::array<std::optional<ChannelLimit>, kChannels> limits_{};
};

// The limits file, limits.ini, found where conf.ini is looked for. Each line
// not empty and not a comment (";" or "#") gives one channel's limits:
//
//   CHANNEL = ALARM_LOW, WARNING_LOW, WARNING_HIGH, ALARM_HIGH
//
// CHANNEL is the channel's number in the grid (1 to 101) or its name as the
// grid shows it (letter case and surrounding blanks ignored); each limit a
// plain decimal number ("." as decimal mark) or nothing for none. The low
// limits must not be above the high ones, nor an alarm limit inside its
// warning limit.
struct LimitsFile {
    ChannelLimits limits;
    // One text per line that could not be read, naming its number and why:
    // "line 3: ..."; such a line sets nothing.
    QStringList problems;
};

// channelOfName: the channel (from 0) of a name as the grid shows it, or -1.
LimitsFile ParseLimits(const QByteArray& text,
                       const std::function<int(const QString& name)>& channelOfName);

}  // namespace orventa
