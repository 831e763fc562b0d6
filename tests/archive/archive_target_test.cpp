// The conf.ini key ARCHIVE: where the archive lives, and what is said of a
// value that cannot be used.

#include "archive/archive_target.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <ostream>

namespace orventa {
namespace {

const QString kDefault = QStringLiteral("/srv/station/orventa/archive.sqlite");

// A target in one line of text, every field of it; "off" for none.
QString Shown(const std::optional<ArchiveTarget>& target) {
    if (!target) {
        return QStringLiteral("off");
    }
    if (target->kind == ArchiveTarget::Kind::Sqlite) {
        return QStringLiteral("sqlite ") + target->path;
    }
    return QStringLiteral("postgresql host=%1 port=%2 user=%3 database=%4")
        .arg(target->host)
        .arg(target->port)
        .arg(target->user, target->database);
}

// Values that name their archive: no problem is said.
TEST(ArchiveSettingTest, ValuesGiveTheirTargets) {
    // "~/" stands for the home folder, which the test names itself.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/home/groundstation");
    struct Case {
        const char* name;
        QString value;
        QString defaultPath;
        QString target;
    };
    const Case cases[] = {
        {"empty: the default file", QString(), kDefault, QStringLiteral("sqlite ") + kDefault},
        {"empty without default: off", QString(), QString(), QStringLiteral("off")},
        {"off", QStringLiteral("off"), kDefault, QStringLiteral("off")},
        {"sqlite with a path", QStringLiteral("sqlite:/x/y.db"), kDefault,
         QStringLiteral("sqlite /x/y.db")},
        {"sqlite in the home folder", QStringLiteral("sqlite:~/a.db"), kDefault,
         QStringLiteral("sqlite /home/groundstation/a.db")},
        {"postgresql with user, host, port and database",
         QStringLiteral("postgresql://orventa@db.example.org:5433/telemetry"), kDefault,
         QStringLiteral("postgresql host=db.example.org port=5433 user=orventa "
                        "database=telemetry")},
        {"postgresql on a Unix socket",
         QStringLiteral("postgresql:///telemetry?host=/run/postgresql&port=5434"), kDefault,
         QStringLiteral("postgresql host=/run/postgresql port=5434 user= database=telemetry")},
        {"postgresql with a user on a Unix socket",
         QStringLiteral("postgresql://ground@/orventa?host=/var/run/postgresql"), kDefault,
         QStringLiteral("postgresql host=/var/run/postgresql port=-1 user=ground "
                        "database=orventa")},
        {"postgres:// alias", QStringLiteral("postgres://ground@localhost/orventa"), kDefault,
         QStringLiteral("postgresql host=localhost port=-1 user=ground database=orventa")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArchiveSetting setting = ParseArchiveSetting(c.value, c.defaultPath);
        EXPECT_EQ(Shown(setting.target), c.target);
        EXPECT_EQ(setting.problem, QString());
    }
    if (home.isNull()) {
        qunsetenv("HOME");
    } else {
        qputenv("HOME", home);
    }
}

// Values that cannot be used leave the default file in use (or the archive
// off, without one) and say why, naming the key; a password never belongs
// in conf.ini, and never in what is shown.
TEST(ArchiveSettingTest, UnusableValuesFallBackAndSayWhy) {
    struct Case {
        const char* name;
        QString value;
        QString defaultPath;
        QString target;
        QStringList problemNames;
        QStringList problemHides;
    };
    const QString fallback = QStringLiteral("sqlite ") + kDefault;
    const Case cases[] = {
        {"password in the URL",
         QStringLiteral("postgresql://orventa:Xq7secretPw@db.example.org:5433/telemetry"),
         kDefault,
         fallback,
         {QStringLiteral("password")},
         {QStringLiteral("Xq7secretPw")}},
        {"password with escaped characters",
         QStringLiteral("postgres://orventa:p%40ss%3Aw0rd@db.example.org/telemetry"),
         kDefault,
         fallback,
         {},
         {QStringLiteral("p%40ss"), QStringLiteral("p@ss"), QStringLiteral("w0rd")}},
        {"password in a URL that is broken elsewhere",
         QStringLiteral("postgresql://orventa:Xq7secretPw@db.example.org:54x3/telemetry"),
         kDefault,
         fallback,
         {},
         {QStringLiteral("Xq7secretPw")}},
        {"password as a parameter",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?password=Xq7secretPw"),
         kDefault,
         fallback,
         {},
         {QStringLiteral("Xq7secretPw")}},
        {"garbage",
         QStringLiteral("my archive, please"),
         kDefault,
         fallback,
         {QStringLiteral("my archive, please")},
         {}},
        {"other database",
         QStringLiteral("mysql://orventa@db.example.org/telemetry"),
         kDefault,
         fallback,
         {},
         {}},
        {"garbage without default: off",
         QStringLiteral("sqlite3:/x/y.db"),
         QString(),
         QStringLiteral("off"),
         {QStringLiteral("off")},
         {}},
        {"sqlite without a path", QStringLiteral("sqlite:"), kDefault, fallback, {}, {}},
        {"unknown parameter",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?sslmode=require"),
         kDefault,
         fallback,
         {QStringLiteral("sslmode")},
         {}},
        {"port parameter that is no port",
         QStringLiteral("postgresql:///telemetry?host=/run/postgresql&port=seven"),
         kDefault,
         fallback,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArchiveSetting setting = ParseArchiveSetting(c.value, c.defaultPath);
        EXPECT_EQ(Shown(setting.target), c.target);
        QStringList names = c.problemNames;
        names << QStringLiteral("ARCHIVE");
        if (!c.defaultPath.isEmpty()) {
            names << c.defaultPath;  // the file in use instead
        }
        for (const QString& word : names) {
            EXPECT_TRUE(setting.problem.contains(word))
                << "\"" << word.toStdString()
                << "\" missing from: " << setting.problem.toStdString();
        }
        for (const QString& secret : c.problemHides) {
            EXPECT_FALSE(setting.problem.contains(secret))
                << "\"" << secret.toStdString() << "\" shown in: " << setting.problem.toStdString();
        }
    }
}

}  // namespace
}  // namespace orventa
