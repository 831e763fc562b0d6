/*
 * Opens, closes and reopens one archive connection, to an SQLite file or a PostgreSQL server, and
 * leaves it ready for statements. The object holds no database handle, only a connection name
 * under which Qt keeps the connection; methods look it up by that name when they need it. Open
 * runs in a fixed order: drop the old connection, check the file, connect, set up the session,
 * bring the schema up to date, then turn on SQLite's reference checks. Failures come back as a
 * text, empty on success.
 */
#include "telemetry_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

#include "archive_sql.h"
#include "sql_messages.h"
#include "decoding/channel_catalogue.h"

namespace orventa {

namespace {

// The counter gives each archive object a name of its own, since Qt would replace a connection
// added under a name already in use. It is atomic, so objects made in different threads still get
// different numbers.
QString ConnectionName() {
    static std::atomic<int> next{0};
    return QStringLiteral("orventa-archive-%1").arg(next++);
}

}  // namespace

TelemetryArchive::TelemetryArchive() : connection_(ConnectionName()) {}

// An archive never opened has no connection to remove. The handle that closes it is a temporary,
// gone before removeDatabase, which wants no handle left in use.
TelemetryArchive::~TelemetryArchive() {
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

// For channel 7 and a caption "A (B)" the result is "c007_a_b": the number is padded to three
// digits, and " (" becomes one "_".
QString TelemetryArchive::ChannelColumn(int channel) {
    // The caption in lower case, every run of other characters one "_".
    QString name = QStringLiteral("c%1_").arg(channel, 3, 10, QLatin1Char('0'));
    bool gap = false;
    for (const char* c = Channel(channel).caption; *c != '\0'; ++c) {
        const char lower = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            // A gap is written only when a letter or digit follows, so a caption's trailing signs
            // leave no "_". Leading ones add none to the "_" that ends the prefix.
            if (gap && !name.endsWith(u'_')) {
                name += u'_';
            }
            name += QLatin1Char(lower);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

// On success error_ keeps its old text, so only a false result makes it meaningful.
bool TelemetryArchive::Exec(const QString& statement) {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(statement)) {
        error_ = SqlErrorReason(query.lastError());
        return false;
    }
    return true;
}

// Depends on postgres_, which Open sets before the schema step.
QString TelemetryArchive::Type(const char* sqlite, const char* postgresql) const {
    return QString::fromLatin1(postgres_ ? postgresql : sqlite);
}

bool TelemetryArchive::IsOpen() const {
    return QSqlDatabase::contains(connection_) &&
           QSqlDatabase::database(connection_, false).isOpen();
}

// The connection stays registered under its name; the next Open or the destructor removes it.
void TelemetryArchive::Close() {
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
    }
}

QString TelemetryArchive::Open(const QString& path, bool forWriting) {
    ArchiveTarget target;
    target.path = path;
    return Open(target, forWriting);
}

QString TelemetryArchive::Open(const ArchiveTarget& target, bool forWriting) {
    error_.clear();
    postgres_ = target.kind == ArchiveTarget::Kind::Postgresql;
    SetSameBeaconSeconds(target.sameBeaconSeconds);
    const QString driver = postgres_ ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    // Reopening may change the driver, so the old connection goes entirely. One left behind by a
    // failed Open is cleared here too.
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
    if (!postgres_) {
        const QFileInfo file(target.path);
        const QString folder = file.absolutePath();
        if (!QDir().mkpath(folder)) {
            return error_ = QStringLiteral("cannot create the folder %1").arg(folder);
        }
        if (forWriting) {
            // SQLite would open such a file read-only and fail only at the
            // first write; the journal needs the folder.
            if (file.exists() && !file.isWritable()) {
                return error_ = QStringLiteral("%1 cannot be written").arg(target.path);
            }
            if (!QFileInfo(folder).isWritable()) {
                return error_ = QStringLiteral("the folder %1 cannot be written").arg(folder);
            }
        } else if (!file.exists()) {
            return error_ = QStringLiteral("%1 does not exist").arg(target.path);
        }
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection_);
    if (!db.isValid()) {
        return error_ = postgres_ ? QStringLiteral(
                                        "the Qt SQL driver for PostgreSQL (QPSQL) is missing; on "
                                        "Debian it is the package libqt6sql6-psql")
                                  : QStringLiteral(
                                        "the Qt SQL driver for SQLite (QSQLITE) is missing; on "
                                        "Debian it is the package libqt6sql6-sqlite");
    }
    if (postgres_) {
        // No password here: libpq reads ~/.pgpass or PGPASSWORD itself.
        db.setHostName(target.host);
        // A negative port means none was given, and the driver's default stays.
        if (target.port >= 0) {
            db.setPort(target.port);
        }
        db.setUserName(target.user);
        db.setDatabaseName(target.database);
        db.setConnectOptions(PostgresConnectOptions(target));
    } else {
        db.setDatabaseName(target.path);
        // The timeout is in milliseconds: a statement waits up to 10 s for another program's lock
        // before it fails.
        db.setConnectOptions(forWriting ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000")
                                        : QStringLiteral("QSQLITE_OPEN_READONLY;"
                                                         "QSQLITE_BUSY_TIMEOUT=10000"));
    }
    if (!db.open()) {
        return error_ = SqlErrorReason(db.lastError());
    }
    // The server's notices and warnings ("terminating connection …") go
    // through libpq's notice processor, which would print them.
    if (postgres_) {
        // The handle exists only once the connection is open. The result is ignored, as the
        // archive works with notices printed too.
        KeepServerNoticesQuiet(db.driver()->handle());
    }
    // Errors come as errors of the statements; notices are left on the
    // server ("… already exists, skipping"). Times are written and read as
    // UTC.
    if (postgres_ && (!Exec(QStringLiteral("SET client_min_messages TO warning")) ||
                      !Exec(QStringLiteral("SET TIME ZONE 'UTC'")))) {
        db.close();
        return error_;
    }
    // SQLite checks the references once the schema is up to date: a step
    // may make a table anew (which it cannot with them on).
    const QString name = postgres_ ? target.Describe() : target.path;
    if (const QString reason = BringUpToDate(name, forWriting); !reason.isEmpty()) {
        db.close();
        return reason;
    }
    // SQLite keeps this setting per connection, not in the file, so each Open has to make it.
    if (!postgres_ && !Exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        db.close();
        return error_;
    }
    return {};
}

}  // namespace orventa
