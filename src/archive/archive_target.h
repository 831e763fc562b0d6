#pragma once

#include <QString>
#include <optional>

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
    // For the status line and messages; never holds a password.
    QString Describe() const;
};

// The conf.ini key ARCHIVE, read:
//   (absent or empty)                   the SQLite file at defaultPath (off
//                                       when that is empty)
//   off                                 no archive
//   sqlite:PATH                         an SQLite file ("~/" is the home folder)
//   postgresql://[user@][host][:port]/database[?host=/socket/folder&port=N]
//                                       (also postgres://)
// The password of a PostgreSQL user never belongs in conf.ini: libpq takes
// it from ~/.pgpass (or the file PGPASSFILE names) or from PGPASSWORD. A
// value that cannot be read, or that holds a password, leaves the default
// file in use and problem says why (without the password).
struct ArchiveSetting {
    std::optional<ArchiveTarget> target;  // nothing: the archive is off
    QString problem;
};
ArchiveSetting ParseArchiveSetting(const QString& value, const QString& defaultPath);

// The user's archive file: ~/.local/share/orventa-telemetry/archive.sqlite.
QString DefaultArchivePath();

}  // namespace orventa
