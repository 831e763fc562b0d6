#pragma once

// What the archive's parts share of its SQL: the channel columns, the rows
// of the hours and the text of a database error.

#include <QByteArray>
#include <QString>

class QSqlError;

namespace orventa {

// The reason of a database error on one line.
QString SqlErrorReason(const QSqlError& error);

// The 101 channel columns, comma separated, in channel order.
QString ChannelColumns();

// The hour of the archive's time text: "YYYY-MM-DD HH" and ":00:00.000".
QString HourOf(const QString& time);

// The columns of an hour's least and greatest value of a channel in
// beacon_hours: "c011_rf_refl_pow_tx_min", "c011_rf_refl_pow_tx_max".
QString HourMinimumColumn(int channel);
QString HourMaximumColumn(int channel);

// The rows of beacon_hours as schema version 3 made them, of the hour, its
// beacons and their means in the table's column order (a WHERE or GROUP BY
// follows). Only that version's step uses it.
QString HourMeans();

// The statement that puts the rows of beacon_hours made of the beacons into
// it: the hour, its beacons and each channel's mean, least and greatest
// value, the columns named (a WHERE or GROUP BY follows). PostgreSQL keeps
// times as times, SQLite as texts that sort.
QString HourRowsInsert(bool postgres);

// A time column as the archive's text "YYYY-MM-DD HH:MM:SS.mmm" (UTC).
QString TimeText(const QString& column, bool postgres);

// The digest a frame is known by: the first 8 bytes of its SHA-256 as a
// signed 64-bit number.
qint64 FrameDigest(const QByteArray& frame);

}  // namespace orventa
