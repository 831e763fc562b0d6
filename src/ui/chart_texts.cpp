/*
 * Builds the strings the chart shows from the channel catalogue, numbers and times; the legend is
 * put together from caption and unit.
 */
#include "chart_texts.h"

#include <QDateTime>
#include <cmath>

#include "decoding/channel_catalogue.h"

namespace orventa {

QString ChartCaption(int channel) {
    return QString::fromLatin1(Channel(channel).caption).trimmed();
}

QString ChartUnit(int channel) {
    return QString::fromLatin1(Channel(channel).unit);
}

QString ChartLegend(int channel) {
    const QString unit = ChartUnit(channel);
    return unit.isEmpty() ? ChartCaption(channel)
                          : ChartCaption(channel) + QStringLiteral(" [") + unit + u']';
}

QString ChartFigure(double value) {
    return QString::number(value, 'g', 6);
}

QString UnitAfter(int channel) {
    const QString unit = ChartUnit(channel);
    return unit.isEmpty() ? QString() : u' ' + unit;
}

// Rounds to the nearest millisecond first: a time held as 17.3499999 still reads 17.350, where
// cutting off would give 17.349.
QString UtcText(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000)), Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

}  // namespace orventa
