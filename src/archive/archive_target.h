#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace orventa {

// Where the archive lives: an SQLite file, or a PostgreSQL database that
// several stations may share.
struct ArchiveTarget {
    enum class Kind { Sqlite, Postgresql };
    Kind kind = Kind::Sqlite;
    QString path;      // SQLite: the file
    QString host;      // PostgreSQL: a host name, or the folder of a Unix socket
    int port = -1;     // -1: the server's default
    QString user;      // empty: the user's own name
    QString database;  // empty: the user's name
    // PostgreSQL: further libpq connection parameters (sslmode=require, ...),
    // in the order the URL gives them; never a password.
    QList<std::pair<QString, QString>> parameters;
    // How far apart two receptions of the same frame may be and still be one
    // beacon heard by several stations: the spread of their clocks.
    double sameBeaconSeconds = 5.0;
    // For the status line and messages; never holds a password.
    QString Describe() const;
};

// The conf.ini key ARCHIVE, read:
//   (absent or empty)                   the SQLite file at defaultPath (off
//                                       when that is empty)
//   off                                 no archive
//   sqlite:PATH                         an SQLite file ("~/" is the home folder)
//   postgresql://[user@][host][:port]/database[?keyword=value&...]
//                                       (also postgres://)
// The query of a PostgreSQL URL takes these libpq connection parameters,
// their values percent-decoded as in any URL:
//   host, port             override the URL's host and port (host may name
//                          the folder of a Unix socket); user and dbname
//                          likewise override the URL's user and database
//   hostaddr               the server's numeric address(es)
//   connect_timeout        seconds, 0 for none (10 when not given)
//   tcp_user_timeout, keepalives_idle, keepalives_interval, keepalives_count
//                          whole numbers, 0 or more
//   keepalives, sslsni, sslcompression                              0 or 1
//   sslmode                disable, allow, prefer, require, verify-ca, verify-full
//   channel_binding, gssencmode                   disable, prefer, require
//   target_session_attrs   any, read-write, read-only, primary, standby,
//                          prefer-standby
//   ssl_min_protocol_version, ssl_max_protocol_version
//                          TLSv1, TLSv1.1, TLSv1.2, TLSv1.3
//   sslrootcert, sslcert, sslkey, sslcrl, sslcrldir, passfile     files
//   application_name, options, krbsrvname, requirepeer            any text
// A parameter may be given once, with a value that holds neither ";" nor a
// control character (the Qt driver's options could not carry them). The
// password of a PostgreSQL user never belongs in conf.ini (nor that of a key,
// sslpassword): libpq takes it from ~/.pgpass (or the file PGPASSFILE or
// passfile names) or from PGPASSWORD. A value that cannot be read, or that
// holds a password, leaves the default file in use and problem says why,
// naming the parameter (and never showing a password).
struct ArchiveSetting {
    std::optional<ArchiveTarget> target;  // nothing: the archive is off
    QString problem;
};
ArchiveSetting ParseArchiveSetting(const QString& value, const QString& defaultPath);

// The connect options of Qt's PostgreSQL driver (QSqlDatabase::
// setConnectOptions) for a target ParseArchiveSetting made: its parameters
// as libpq keyword=value pairs, joined by ";", each value quoted where
// libpq needs it; connect_timeout=10 first when the target gives none.
QString PostgresConnectOptions(const ArchiveTarget& target);

// The user's archive file: ~/.local/share/orventa-telemetry/archive.sqlite.
QString DefaultArchivePath();

// The conf.ini key SAME_BEACON_SECONDS (null text: not given), read: a
// number of seconds from 0 to 60 for ArchiveTarget::sameBeaconSeconds. A
// value that is none leaves seconds empty, and problem says so, naming the
// key and its value.
struct SameBeaconSetting {
    std::optional<double> seconds;  // nothing: not given, or not taken
    QString problem;
};
SameBeaconSetting ParseSameBeaconSetting(const QString& text);

}  // namespace orventa
