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
    QString shown = QStringLiteral("postgresql host=%1 port=%2 user=%3 database=%4")
                        .arg(target->host)
                        .arg(target->port)
                        .arg(target->user, target->database);
    for (const auto& [key, value] : target->parameters) {
        shown += QStringLiteral(" [%1=%2]").arg(key, value);
    }
    return shown;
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
        {"TLS with the team's own CA",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?sslmode=verify-full&"
                        "sslrootcert=/etc/ssl/certs/team-ca.pem&connect_timeout=5"),
         kDefault,
         QStringLiteral("postgresql host=db.example.org port=-1 user=orventa database=telemetry "
                        "[sslmode=verify-full] [sslrootcert=/etc/ssl/certs/team-ca.pem] "
                        "[connect_timeout=5]")},
        {"client certificate and key, revocation list",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?sslcert=/etc/orventa/"
                        "station.crt&sslkey=/etc/orventa/station.key&sslcrl=/etc/orventa/team.crl&"
                        "sslmode=verify-ca"),
         kDefault,
         QStringLiteral("postgresql host=db.example.org port=-1 user=orventa database=telemetry "
                        "[sslcert=/etc/orventa/station.crt] [sslkey=/etc/orventa/station.key] "
                        "[sslcrl=/etc/orventa/team.crl] [sslmode=verify-ca]")},
        {"keepalives and the session wanted",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?keepalives=1&"
                        "keepalives_idle=30&keepalives_interval=10&keepalives_count=3&"
                        "tcp_user_timeout=60000&target_session_attrs=read-write"),
         kDefault,
         QStringLiteral("postgresql host=db.example.org port=-1 user=orventa database=telemetry "
                        "[keepalives=1] [keepalives_idle=30] [keepalives_interval=10] "
                        "[keepalives_count=3] [tcp_user_timeout=60000] "
                        "[target_session_attrs=read-write]")},
        {"values percent-decoded, + kept",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?application_name="
                        "Station%20O'Brien%20%2F%20R%26D+1&options=-c%20statement_timeout%3D5000"),
         kDefault,
         QStringLiteral("postgresql host=db.example.org port=-1 user=orventa database=telemetry "
                        "[application_name=Station O'Brien / R&D+1] "
                        "[options=-c statement_timeout=5000]")},
        {"user and database as parameters, a numeric address beside the name",
         QStringLiteral("postgresql://db.example.org/?user=ground&dbname=telemetry&"
                        "hostaddr=192.0.2.10"),
         kDefault,
         QStringLiteral("postgresql host=db.example.org port=-1 user=ground database=telemetry "
                        "[hostaddr=192.0.2.10]")},
        {"password file, peer check on a Unix socket",
         QStringLiteral("postgresql:///telemetry?host=/run/postgresql&passfile=/etc/orventa/"
                        "pgpass&requirepeer=postgres"),
         kDefault,
         QStringLiteral("postgresql host=/run/postgresql port=-1 user= database=telemetry "
                        "[passfile=/etc/orventa/pgpass] [requirepeer=postgres]")},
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
        {"password of a key as a parameter",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?sslkey=/k.pem&"
                        "sslpassword=Kx9secretPw&sslmode=require"),
         kDefault,
         fallback,
         {QStringLiteral("(sslpassword)")},
         {QStringLiteral("Kx9secretPw")}},
        {"password parameter spelt with escapes",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?pass%77ord=Xq7secretPw"),
         kDefault,
         fallback,
         {QStringLiteral("password")},
         {QStringLiteral("Xq7secretPw")}},
        {"misspelt parameter",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?sslmod=require"),
         kDefault,
         fallback,
         {QStringLiteral("parameter sslmod,")},
         {}},
        {"service, which would name the server elsewhere",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?service=telemetry"),
         kDefault,
         fallback,
         {QStringLiteral("parameter service,")},
         {}},
        {"sslmode that libpq does not know",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?sslmode=strict"),
         kDefault,
         fallback,
         {QStringLiteral("parameter sslmode the value \"strict\""), QStringLiteral("verify-full")},
         {}},
        {"connect_timeout that is no number",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?connect_timeout=ten"),
         kDefault,
         fallback,
         {QStringLiteral("parameter connect_timeout the value \"ten\""),
          QStringLiteral("whole number")},
         {}},
        {"negative keepalives_idle",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?keepalives_idle=-5"),
         kDefault,
         fallback,
         {QStringLiteral("parameter keepalives_idle the value \"-5\"")},
         {}},
        {"keepalives neither 0 nor 1",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?keepalives=yes"),
         kDefault,
         fallback,
         {QStringLiteral("parameter keepalives the value \"yes\""), QStringLiteral("0 or 1")},
         {}},
        {"target_session_attrs in capitals",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?"
                        "target_session_attrs=READ-WRITE"),
         kDefault,
         fallback,
         {QStringLiteral("parameter target_session_attrs the value")},
         {}},
        {"host name as hostaddr",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?hostaddr=db.example.org"),
         kDefault,
         fallback,
         {QStringLiteral("parameter hostaddr the value")},
         {}},
        {"semicolon in a value, which the driver's options cannot carry",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?application_name=a%3Bb"),
         kDefault,
         fallback,
         {QStringLiteral("value of application_name"), QStringLiteral("\";\"")},
         {}},
        {"line break in a value",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?options=-c%0Ax%3D1"),
         kDefault,
         fallback,
         {QStringLiteral("value of options"), QStringLiteral("control character")},
         {}},
        {"parameter without a value",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?sslmode="),
         kDefault,
         fallback,
         {QStringLiteral("parameter sslmode no value")},
         {}},
        {"parameter given twice",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?sslmode=require&"
                        "sslmode=disable"),
         kDefault,
         fallback,
         {QStringLiteral("parameter sslmode twice")},
         {}},
        {"parameter of libpq 16, which older libraries refuse",
         QStringLiteral("postgresql://orventa@db.example.org/telemetry?"
                        "require_auth=scram-sha-256"),
         kDefault,
         fallback,
         {QStringLiteral("parameter require_auth,")},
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

// The driver's connect options of a URL: its parameters in its order as
// libpq's keyword=value, a value quoted where it is more than one plain
// word, and connect_timeout=10 when the URL gives none.
TEST(ArchiveSettingTest, ParametersBecomeTheDriversConnectOptions) {
    struct Case {
        const char* name;
        QString query;  // after postgresql://orventa@db.example.org/telemetry
        QString options;
    };
    const Case cases[] = {
        {"none", QString(), QStringLiteral("connect_timeout=10")},
        {"host and port are the driver's own", QStringLiteral("?host=/run/postgresql&port=5434"),
         QStringLiteral("connect_timeout=10")},
        {"user and database too", QStringLiteral("?user=ground&dbname=orventa"),
         QStringLiteral("connect_timeout=10")},
        {"the URL's own timeout, in its place",
         QStringLiteral("?sslmode=verify-full&connect_timeout=5"),
         QStringLiteral("sslmode=verify-full;connect_timeout=5")},
        {"no timeout at all", QStringLiteral("?connect_timeout=0"),
         QStringLiteral("connect_timeout=0")},
        {"paths as they stand",
         QStringLiteral("?sslrootcert=/etc/ssl/certs/team-ca.pem&sslcrldir=/etc/ssl/crl.d"),
         QStringLiteral("connect_timeout=10;sslrootcert=/etc/ssl/certs/team-ca.pem;"
                        "sslcrldir=/etc/ssl/crl.d")},
        {"space, quote and backslash quoted",
         QStringLiteral("?application_name=Station%20O'Brien%5Cnorth"),
         QStringLiteral("connect_timeout=10;application_name='Station O\\'Brien\\\\north'")},
        {"equals sign quoted", QStringLiteral("?options=-c%20search_path%3Dstation"),
         QStringLiteral("connect_timeout=10;options='-c search_path=station'")},
        {"letters beyond ASCII quoted", QStringLiteral("?application_name=Bod%C3%B8"),
         QStringLiteral("connect_timeout=10;application_name='Bod\u00f8'")},
        {"a path with a space",
         QStringLiteral("?sslkey=/home/ground%20station/.postgresql/station.key"),
         QStringLiteral("connect_timeout=10;sslkey='/home/ground station/.postgresql/"
                        "station.key'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArchiveSetting setting = ParseArchiveSetting(
            QStringLiteral("postgresql://orventa@db.example.org/telemetry") + c.query, kDefault);
        ASSERT_EQ(setting.problem, QString());
        ASSERT_TRUE(setting.target.has_value());
        EXPECT_EQ(PostgresConnectOptions(*setting.target), c.options);
    }
}

// SAME_BEACON_SECONDS: a number of seconds from 0 to 60, or a problem that
// names the key and the value as written; not given, neither.
TEST(SameBeaconSettingTest, SecondsFromZeroToSixtyOrTheValueNamed) {
    struct Case {
        QString text;
        std::optional<double> seconds;
        QString problem;
    };
    const auto refused = [](const char* value) {
        return QStringLiteral("SAME_BEACON_SECONDS \"") + QString::fromUtf8(value) +
               QStringLiteral("\" is not a number of seconds from 0 to 60");
    };
    const Case cases[] = {
        {QString(), std::nullopt, QString()},
        {QStringLiteral("0"), 0.0, QString()},
        {QStringLiteral("2.5"), 2.5, QString()},
        {QStringLiteral("60"), 60.0, QString()},
        {QStringLiteral("60.001"), std::nullopt, refused("60.001")},
        {QStringLiteral("-0.5"), std::nullopt, refused("-0.5")},
        {QStringLiteral("soon"), std::nullopt, refused("soon")},
        {QStringLiteral("nan"), std::nullopt, refused("nan")},
        {QStringLiteral(""), std::nullopt, refused("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.isNull() ? std::string("(not given)") : c.text.toStdString());
        const SameBeaconSetting setting = ParseSameBeaconSetting(c.text);
        EXPECT_EQ(setting.seconds, c.seconds);
        EXPECT_EQ(setting.problem, c.problem);
    }
}

}  // namespace
}  // namespace orventa
