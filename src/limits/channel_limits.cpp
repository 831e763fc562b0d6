/*
 * Reads limits per channel from a text and judges values against them. ParseLimits takes each line
 * through its channel, field count, numbers and order, and calls Set only when all of these pass;
 * a line that fails adds one entry to problems and reading goes on with the next. Judge then
 * compares a value with the limits stored for its channel, and answers Normal where none are
 * stored.
 */
#include "channel_limits.h"

#include <cmath>

namespace orventa {

namespace {

// A plain decimal number: optional sign, digits, optionally "." and more
// digits; no exponent, "inf" or "nan".
std::optional<double> PlainNumber(const QString& text) {
    static const QString allowed = QStringLiteral("+-.0123456789");
    if (text.isEmpty() || text.size() > 40) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (!allowed.contains(c)) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const double value = text.toDouble(&ok);  // the C locale
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QString Number(double value) {
    // Fifteen significant digits give a limit back as it was typed: 8.4 reads "8.4", without the
    // binary rounding that 17 digits would show.
    return QString::number(value, 'g', 15);
}

}  // namespace

void ChannelLimits::Set(int channel, const ChannelLimit& limit) {
    // The index is not checked here, so channel must be from 0 to kChannels - 1. A second Set for
    // a channel replaces its earlier limits whole, also those now left empty.
    limits_[channel] = limit;
}

bool ChannelLimits::IsEmpty() const {
    for (const auto& limit : limits_) {
        if (limit) {
            return false;
        }
    }
    return true;
}

LimitVerdict ChannelLimits::Judge(int channel, double value) const {
    if (channel < 0 || channel >= kChannels || !limits_[channel] || std::isnan(value)) {
        return {};
    }
    const ChannelLimit& limit = *limits_[channel];
    // Alarms are tested first because a value beyond an alarm limit is usually beyond the warning
    // limit too. With limits 2, 3, 7 and 8.4, a value of 9 passes both high ones and must be an
    // alarm, while 8.4 itself is only a warning.
    if (limit.alarmLow && value < *limit.alarmLow) {
        return {LimitLevel::Alarm, QStringLiteral("below the low alarm limit ") + Number(*limit.alarmLow)};
    }
    if (limit.alarmHigh && value > *limit.alarmHigh) {
        return {LimitLevel::Alarm,
                QStringLiteral("above the high alarm limit ") + Number(*limit.alarmHigh)};
    }
    if (limit.warningLow && value < *limit.warningLow) {
        return {LimitLevel::Warning,
                QStringLiteral("below the low warning limit ") + Number(*limit.warningLow)};
    }
    if (limit.warningHigh && value > *limit.warningHigh) {
        return {LimitLevel::Warning,
                QStringLiteral("above the high warning limit ") + Number(*limit.warningHigh)};
    }
    return {};
}

LimitsFile ParseLimits(const QByteArray& text,
                       const std::function<int(const QString& name)>& channelOfName) {
    LimitsFile file;
    QString content = QString::fromUtf8(text);
    // A byte order mark left in place would become part of the first line's text.
    if (content.startsWith(QChar(0xFEFF))) {
        content.remove(0, 1);
    }
    const QStringList lines = content.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // This also removes the "\r" of a Windows line end.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) {
            continue;
        }
        const auto problem = [&](const QString& why) {
            file.problems << QStringLiteral("line %1: %2").arg(i + 1).arg(why);
        };
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            problem(QStringLiteral("no \"=\" between a channel and its limits"));
            continue;
        }
        const QString name = line.left(equals).trimmed();
        bool isNumber = false;
        const int number = name.toInt(&isNumber);
        // A name that reads as an integer is never looked up: "5" is channel 4, while "0" and
        // "102" give -1.
        const int channel = isNumber ? (number >= 1 && number <= ChannelLimits::kChannels ? number - 1 : -1)
                                     : channelOfName(name);
        if (channel < 0) {
            problem(QStringLiteral("\"%1\" is no channel (a number from 1 to %2, or a name as "
                                   "the grid shows it)")
                        .arg(name)
                        .arg(ChannelLimits::kChannels));
            continue;
        }
        const QStringList fields = line.mid(equals + 1).split(u',');
        // split keeps empty fields, so "1,,,9" has four, while "1,9" has two and is refused.
        if (fields.size() != 4) {
            problem(QStringLiteral("%1 limits given; four are needed (alarm low, warning low, "
                                   "warning high, alarm high; leave one empty for none)")
                        .arg(fields.size()));
            continue;
        }
        std::array<std::optional<double>, 4> values;
        bool readable = true;
        // Stops at the first unreadable field, so that a line reports one problem only.
        for (int f = 0; f < 4 && readable; ++f) {
            const QString field = fields[f].trimmed();
            if (field.isEmpty()) {
                continue;
            }
            values[f] = PlainNumber(field);
            if (!values[f]) {
                problem(QStringLiteral("\"%1\" is not a number").arg(field));
                readable = false;
            }
        }
        if (!readable) {
            continue;
        }
        // Each limit no higher than the ones after it.
        bool ordered = true;
        // All pairs are compared, not just neighbours, since an empty limit may stand between two
        // others: in "5,,,3" only the first and the last show the wrong order. Equal limits pass.
        for (int a = 0; a < 4; ++a) {
            for (int b = a + 1; b < 4; ++b) {
                if (values[a] && values[b] && *values[a] > *values[b]) {
                    ordered = false;
                }
            }
        }
        if (!ordered) {
            problem(QStringLiteral("the limits must rise from alarm low to alarm high"));
            continue;
        }
        // A line of ",,," gets this far. Storing it would make IsEmpty false although there is
        // nothing to judge by.
        if (!values[0] && !values[1] && !values[2] && !values[3]) {
            problem(QStringLiteral("no limit given"));
            continue;
        }
        file.limits.Set(channel, ChannelLimit{values[0], values[1], values[2], values[3]});
    }
    return file;
}

}  // namespace orventa
