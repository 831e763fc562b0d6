// orventa-decode pointed at a PostgreSQL database by its URL: archiving into
// it, printing a range of it, and URLs with a password refused.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>
#include <string>

#include "archive/archive_target.h"
#include "archive/postgres_archive_fixture.h"
#include "support/qt_printers.h"

namespace orventa {
namespace {

using namespace postgres_archive_tests;

// orventa-decode archives into the database a URL names and prints a range
// of it as it prints the log; a URL with a password is refused without
// showing the password.
TEST_F(PostgresArchiveTest, DecoderArchivesIntoAndReadsFromADatabaseUrl) {
    const ArchiveTarget target = NewTarget(QStringLiteral("cli"));
    const QString url = UrlOf(QStringLiteral("cli"));
    QTemporaryDir home;

    const ProgramRun archived = RunDecode(
        {QStringLiteral("--archive"), kSampleLog, QStringLiteral("--db"), url}, home.path());
    EXPECT_EQ(archived.exitCode, 0) << archived.err.toStdString();
    EXPECT_EQ(Lines(archived.err).value(Lines(archived.err).size() - 1),
              "orventa-decode: 288 frames read, 288 new")
        << archived.err.toStdString();
    // As with an SQLite file, that line is all: nothing of the server's
    // chatter (notices) reaches the user.
    EXPECT_EQ(archived.err.toStdString(), "orventa-decode: 288 frames read, 288 new\n");

    const ProgramRun range =
        RunDecode({QStringLiteral("--from"), QStringLiteral("2026-06-21"), QStringLiteral("--to"),
                   QStringLiteral("2026-06-21"), QStringLiteral("--db"), url},
                  home.path());
    EXPECT_EQ(range.exitCode, 0) << range.err.toStdString();
    const ProgramRun direct = RunDecode({kSampleLog}, home.path());
    ASSERT_EQ(direct.exitCode, 0);
    EXPECT_EQ(range.out, direct.out);
    EXPECT_TRUE(range.err.isEmpty()) << range.err.toStdString();

    struct PasswordCase {
        const char* name;
        QString url;
        QStringList secrets;  // what must not be shown
    };
    QString withPassword = url;
    withPassword.replace(QStringLiteral("postgresql://orventa@"),
                         QStringLiteral("postgresql://orventa:Wh1sperW0rd@"));
    QString encoded = url;
    encoded.replace(QStringLiteral("postgresql://orventa@"),
                    QStringLiteral("postgres://orventa:s3cr%40tPass@"));
    const PasswordCase passwords[] = {
        {"plain password", withPassword, {QStringLiteral("Wh1sperW0rd")}},
        {"percent-encoded password, postgres://",
         encoded,
         {QStringLiteral("s3cr%40tPass"), QStringLiteral("s3cr@tPass")}},
    };
    for (const PasswordCase& c : passwords) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        const QStringList uses[] = {
            {QStringLiteral("--archive"), kSampleExport, QStringLiteral("--db"), c.url},
            {QStringLiteral("--from"), QStringLiteral("2026-06-21"), QStringLiteral("--db"), c.url},
        };
        for (const QStringList& args : uses) {
            SCOPED_TRACE(args.first().toStdString());
            const ProgramRun refused = RunDecode(args, own.path());
            EXPECT_NE(refused.exitCode, 0);
            EXPECT_TRUE(refused.out.isEmpty()) << refused.out.left(200).toStdString();
            EXPECT_FALSE(refused.err.isEmpty());
            for (const QString& secret : c.secrets) {
                EXPECT_FALSE(refused.err.contains(secret.toUtf8())) << refused.err.toStdString();
            }
        }
        // Nor did it write into the default file instead.
        EXPECT_FALSE(QFileInfo::exists(
            own.filePath(QStringLiteral("data/orventa-telemetry/archive.sqlite"))));
    }
    EXPECT_EQ(Value(target.database, QStringLiteral("SELECT count(*) FROM frames")).toInt(),
              kSampleBeacons);
}

}  // namespace
}  // namespace orventa
