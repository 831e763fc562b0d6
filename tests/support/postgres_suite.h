#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include "archive/archive_target.h"
#include "support/postgres_test_server.h"

namespace orventa::testing {

// A test suite that shares one PostgreSQL server of its own among its tests
// (starting one takes a second or two); each test works in databases of its
// own, made by NewDatabase(). Where no server can run, every test skips with
// the reason.
class PostgresSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new PostgresTestServer;
        why_ = server_->Start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!why_.isEmpty()) {
            GTEST_SKIP() << "PostgreSQL server cannot be started here: " << why_.toStdString();
        }
    }

    // A connection of the test's own to the database, opened (a failure to
    // open fails the test); the caller removes it by name when done.
    static QSqlDatabase Connect(const QString& name, const QString& database,
                                const QString& user = QString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server_->SocketFolder());
        db.setPort(server_->Port());
        db.setUserName(user.isEmpty() ? server_->User() : user);
        db.setDatabaseName(database);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        return db;
    }

    // Runs statements in the database as the server's superuser until one
    // fails; that one's error, or an empty text. Each row's first column of
    // the last statement goes into rows.
    static QString Exec(const QString& database, const QStringList& statements,
                        QStringList* rows = nullptr) {
        const QString name = QStringLiteral("suite-exec");
        QString why;
        {
            QSqlDatabase db = Connect(name, database);
            if (!db.isOpen()) {
                why = db.lastError().text();
            }
            for (const QString& statement : statements) {
                if (!why.isEmpty()) {
                    break;
                }
                QSqlQuery query(db);
                if (!query.exec(statement)) {
                    why = statement.left(60) + QStringLiteral(": ") + query.lastError().text();
                }
                while (rows != nullptr && query.next()) {
                    *rows << query.value(0).toString();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return why;
    }
    static QString Exec(const QString& database, const QString& statement,
                        QStringList* rows = nullptr) {
        return Exec(database, QStringList{statement}, rows);
    }

    // A new, empty database of the name (one left by an earlier run of the
    // suite, --gtest_repeat, is dropped first).
    static void NewDatabase(const QString& name) {
        EXPECT_EQ(Exec(QStringLiteral("postgres"),
                       {QStringLiteral("SET client_min_messages TO warning"),
                        QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name),
                        QStringLiteral("CREATE DATABASE %1").arg(name)}),
                  QString());
    }

    // The server's URL for the database.
    static QString UrlOf(const QString& database) {
        QString url = server_->Url();
        url.replace(QStringLiteral("/archive?"), QLatin1Char('/') + database + QLatin1Char('?'));
        return url;
    }

    // The archive's target for the database, as the server's superuser.
    static ArchiveTarget TargetOf(const QString& database) {
        ArchiveTarget target;
        target.kind = ArchiveTarget::Kind::Postgresql;
        target.host = server_->SocketFolder();
        target.port = server_->Port();
        target.user = server_->User();
        target.database = database;
        return target;
    }

    static inline PostgresTestServer* server_ = nullptr;
    static inline QString why_;
};

}  // namespace orventa::testing
