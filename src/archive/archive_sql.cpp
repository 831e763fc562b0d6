#include "archive_sql.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QtEndian>
#include <QStringList>

#include "decoding/record_store.h"
#include "telemetry_archive.h"

namespace orventa {

QString SqlErrorReason(const QSqlError& error) {
    // One line for the status line: libpq's texts span several.
    const QString text = error.text().simplified();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

QString ChannelColumns() {
    QStringList columns;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        columns << TelemetryArchive::ChannelColumn(ch);
    }
    return columns.join(QStringLiteral(", "));
}

QString HourOf(const QString& time) {
    return time.left(13) + QStringLiteral(":00:00.000");
}

QString HourMeans() {
    QString select = QStringLiteral("SELECT substr(rx_time, 1, 13) || ':00:00.000', count(*)");
    for (int ch = 0; ch < kChannelCount; ++ch) {
        select += QStringLiteral(", avg(%1)").arg(TelemetryArchive::ChannelColumn(ch));
    }
    return select + QStringLiteral(" FROM beacons");
}

QString HourMinimumColumn(int channel) {
    return TelemetryArchive::ChannelColumn(channel) + QStringLiteral("_min");
}

QString HourMaximumColumn(int channel) {
    return TelemetryArchive::ChannelColumn(channel) + QStringLiteral("_max");
}

QString HourRowsInsert(bool postgres) {
    QStringList columns{QStringLiteral("hour"), QStringLiteral("beacons")};
    QStringList values{postgres ? QStringLiteral("date_trunc('hour', rx_time)")
                                : QStringLiteral("substr(rx_time, 1, 13) || ':00:00.000'"),
                       QStringLiteral("count(*)")};
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const QString column = TelemetryArchive::ChannelColumn(ch);
        columns << column << HourMinimumColumn(ch) << HourMaximumColumn(ch);
        values << QStringLiteral("avg(%1)").arg(column) << QStringLiteral("min(%1)").arg(column)
               << QStringLiteral("max(%1)").arg(column);
    }
    return QStringLiteral("INSERT INTO beacon_hours (") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(") SELECT ") + values.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM beacons");
}

QString TimeText(const QString& column, bool postgres) {
    return postgres ? QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS')")
                          .arg(column)
                    : column;
}

qint64 FrameDigest(const QByteArray& frame) {
    const QByteArray sha = QCryptographicHash::hash(frame, QCryptographicHash::Sha256);
    return qFromBigEndian<qint64>(sha.constData());
}

}  // namespace orventa
