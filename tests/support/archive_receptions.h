#pragma once

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace orventa::testing {

// The receptions of an SQLite archive as "station source", in the order
// they were archived; empty while there is none (or no archive). Read
// through a connection of its own, waiting for a writer that holds the
// file.
inline QStringList ArchivedReceptions(const QString& path) {
    QStringList rows;
    if (!QFile::exists(path)) {
        return rows;
    }
    const QString name = QStringLiteral("archived-receptions");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT station, source FROM receptions ORDER BY id"))) {
                while (query.next()) {
                    rows << query.value(0).toString() + u' ' + query.value(1).toString();
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

}  // namespace orventa::testing
