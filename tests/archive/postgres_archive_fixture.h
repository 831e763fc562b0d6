#pragma once

// What the PostgreSQL archive tests share: the sample day, orventa-decode run
// with folders of its own, and the suite's fixture, one server for all its
// tests with a database of its own for each.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>

#include "archive/archive_target.h"
#include "support/postgres_suite.h"

namespace orventa::postgres_archive_tests {

using testing::PostgresTestServer;

inline const QString kSampleLog = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day.kss");
inline const QString kSampleExport =
    QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day-satnogs.csv");
// examples/README.md: 288 beacons of 2026-06-21, one every 5 minutes.
inline constexpr int kSampleBeacons = 288;
inline constexpr int kProcessWaitMs = 60000;  // only an upper bound

// A reception: its time and its bytes.
using Reception = QPair<QString, QByteArray>;

struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// orventa-decode with a home, data and config folder of its own.
inline ProgramRun RunDecode(const QStringList& args, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ORVENTA_DECODE_PATH), args);
    const bool finished = process.waitForFinished(kProcessWaitMs);
    EXPECT_TRUE(finished) << "orventa-decode " << args.join(u' ').toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

inline QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// One server for the whole suite; each test works in a database of its own.
class PostgresArchiveTest : public testing::PostgresSuite {
  protected:
    static PostgresTestServer& Server() { return *server_; }

    // Drops the database name if it is there and creates it empty; the
    // archive's target for it, as read from the URL.
    static ArchiveTarget NewTarget(const QString& name) {
        NewDatabase(name);
        const ArchiveSetting setting = ParseArchiveSetting(UrlOf(name), {});
        EXPECT_EQ(setting.problem, QString());
        EXPECT_TRUE(setting.target.has_value());
        return setting.target.value_or(ArchiveTarget{});
    }

    // Runs a query and hands each row to `row`.
    static void Query(const QString& database, const QString& statement,
                      const std::function<void(QSqlQuery&)>& row, QString* error = nullptr) {
        static std::atomic<int> next{0};
        const QString name = QStringLiteral("peek-%1").arg(next++);
        {
            QSqlDatabase db = Connect(name, database);
            QString why;
            if (!db.isOpen()) {
                why = db.lastError().text();
            } else {
                QSqlQuery query(db);
                if (!query.exec(statement)) {
                    why = query.lastError().text();
                } else {
                    while (query.next()) {
                        row(query);
                    }
                }
            }
            db.close();
            if (error != nullptr) {
                *error = why;
            } else {
                EXPECT_EQ(why, QString()) << statement.toStdString();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    static QVariant Value(const QString& database, const QString& statement) {
        QVariant value;
        Query(database, statement, [&](QSqlQuery& query) { value = query.value(0); });
        return value;
    }

    // Every archived (rx_time, frame), and how many rows there are.
    static QSet<Reception> Archived(const QString& database, qint64* rows = nullptr) {
        QSet<Reception> archived;
        qint64 count = 0;
        Query(database,
              QStringLiteral("SELECT to_char(r.rx_time AT TIME ZONE 'UTC', "
                             "'YYYY-MM-DD HH24:MI:SS.MS'), f.frame FROM receptions r "
                             "JOIN frames f ON f.id = r.frame_id"),
              [&](QSqlQuery& query) {
            archived.insert({query.value(0).toString(), query.value(1).toByteArray()});
            ++count;
        });
        if (rows != nullptr) {
            *rows = count;
        }
        return archived;
    }

};

}  // namespace orventa::postgres_archive_tests
