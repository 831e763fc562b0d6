#pragma once

// What the archive's parts share of its SQL: the channel columns, the hours'
// means and the text of a database error.

#include <QString>

class QSqlError;

namespace orventa {

// The reason of a database error on one line.
QString SqlErrorReason(const QSqlError& error);

// The 101 channel columns, comma separated, in channel order.
QString ChannelColumns();

// The hour of the archive's time text: "YYYY-MM-DD HH" and ":00:00.000".
QString HourOf(const QString& time);

// The rows of beacon_hours made of the beacons (a WHERE or GROUP BY follows).
QString HourMeans();

}  // namespace orventa
