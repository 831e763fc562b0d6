// The systemd units of the station's logger as installed: where they go,
// what systemd-analyze says of them, and the system unit's command run as
// systemd would run it (its Environment=, as an unprivileged user), its
// state folder a temporary one, against a KISS server and a SiDS server of
// the test's own on 127.0.0.1.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "packaging/installed_tree.h"
#include "support/archive_receptions.h"
#include "support/frames.h"
#include "support/http_test_server.h"
#include "support/known_beacon.h"
#include "support/qt_printers.h"

namespace orventa {
namespace {

constexpr int kWaitMs = 30000;  // only an upper bound
const QString kSystemUnit = QStringLiteral("lib/systemd/system/orventa-telemetry.service");
const QString kUserUnit = QStringLiteral("lib/systemd/user/orventa-telemetry.service");
const QString kSysusers = QStringLiteral("lib/sysusers.d/orventa-telemetry.conf");
const QString kSystemdAnalyze = QStringLiteral("/usr/bin/systemd-analyze");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The values of a key of a unit file's section, in order (Environment=
// and After= may come several times).
QStringList Values(const QByteArray& unit, const QString& section, const QString& key) {
    QStringList values;
    QString current;
    for (const QByteArray& raw : unit.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            current = line;
        } else if (current == u'[' + section + u']' && line.startsWith(key + u'=')) {
            values << line.mid(key.size() + 1);
        }
    }
    return values;
}

// The specifiers of a system unit that the units use: %S the state
// folders' root (the test's stand-in for /var/lib), %% a percent sign.
// Nothing for one it does not know, which the test would not expand.
std::optional<QString> Expand(const QString& text, const QString& stateRoot) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            out += text[i];
            continue;
        }
        const QChar specifier = i + 1 < text.size() ? text[++i] : QChar();
        if (specifier == u'S') {
            out += stateRoot;
        } else if (specifier == u'%') {
            out += u'%';
        } else {
            return std::nullopt;
        }
    }
    return out;
}


class SystemdUnits : public ::testing::Test {
  protected:
    testing::InstalledTree tree;
};

// Everything lands under the prefix, and the sysusers.d entry makes the
// service's user with its home in the state folder.
TEST_F(SystemdUnits, UnitsAndUserEntryAreInstalledUnderThePrefix) {
    EXPECT_EQ(tree.AllFiles(),
              QStringList(
                  {QStringLiteral("prefix/") + kSystemUnit, QStringLiteral("prefix/") + kUserUnit,
                   QStringLiteral("prefix/") + kSysusers,
                   QStringLiteral("prefix/share/bash-completion/completions/orventa-decode"),
                   QStringLiteral("prefix/share/bash-completion/completions/orventa-telemetry")}));
    EXPECT_EQ(ReadAll(tree.Path(kSysusers)),
              "u orventa-telemetry - \"ORVENTA telemetry station logger\" "
              "/var/lib/orventa-telemetry\n");
}

struct UnitCase {
    const char* name;
    QString file;
    bool user;
    QStringList expected;  // "Section/Key=value" lines the unit must hold
};

// systemd-analyze verify finds nothing to say of either unit (the program
// named by ExecStart taken from this build, since none is installed), and
// each holds what runs it where it belongs.
TEST_F(SystemdUnits, SystemdAnalyzeVerifiesBothUnits) {
    const UnitCase cases[] = {
        {"system",
         kSystemUnit,
         false,
         {"Unit/After=network-online.target", "Unit/Wants=network-online.target",
          "Service/User=orventa-telemetry", "Service/Group=orventa-telemetry",
          "Service/StateDirectory=orventa-telemetry", "Service/Restart=on-failure",
          "Service/NoNewPrivileges=yes", "Service/ProtectSystem=strict", "Service/ProtectHome=yes",
          "Service/PrivateTmp=yes", "Install/WantedBy=multi-user.target"}},
        {"user",
         kUserUnit,
         true,
         {"Service/Restart=on-failure", "Install/WantedBy=default.target"}},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray unit = ReadAll(tree.Path(c.file));
        for (const QString& line : c.expected) {
            const QString section = line.section(u'/', 0, 0);
            const QString key = line.section(u'/', 1).section(u'=', 0, 0);
            EXPECT_TRUE(Values(unit, section, key).contains(line.section(u'=', 1)))
                << line.toStdString();
        }
        const QStringList exec =
            Values(unit, QStringLiteral("Service"), QStringLiteral("ExecStart"));
        ASSERT_EQ(exec.size(), 1);
        const QStringList args = exec[0].split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(args.size(), 2);
        EXPECT_TRUE(QFileInfo(args[0]).isAbsolute()) << args[0].toStdString();
        EXPECT_EQ(QFileInfo(args[0]).fileName(), QStringLiteral("orventa-decode"));
        EXPECT_EQ(args[1], QStringLiteral("--service"));
        if (c.user) {
            // The window's data folder: the logger and the window share it.
            EXPECT_EQ(args.mid(2), QStringList({QStringLiteral("--output"),
                                                QStringLiteral("%h/.local/share/orventa-telemetry/"
                                                               "live.csv")}));
            EXPECT_TRUE(Values(unit, QStringLiteral("Service"), QStringLiteral("User")).isEmpty());
        }

        if (!QFileInfo(kSystemdAnalyze).isExecutable()) {
            continue;  // said below
        }
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QByteArray copy = unit;
        copy.replace(("ExecStart=" + args[0]).toUtf8(),
                     QByteArray("ExecStart=") + ORVENTA_DECODE_PATH);
        Write(dir.filePath(QStringLiteral("orventa-telemetry.service")), copy);
        QProcess analyze;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());  // the user manager's
        analyze.setProcessEnvironment(env);
        analyze.setProcessChannelMode(QProcess::MergedChannels);
        // The manual page belongs to another part of the package and is not
        // installed here.
        analyze.start(kSystemdAnalyze,
                      (c.user ? QStringList{QStringLiteral("--user")} : QStringList{}) +
                          QStringList{QStringLiteral("verify"), QStringLiteral("--man=no"),
                                      dir.filePath(QStringLiteral("orventa-telemetry.service"))});
        ASSERT_TRUE(analyze.waitForFinished(kWaitMs));
        EXPECT_EQ(analyze.exitCode(), 0);
        EXPECT_EQ(analyze.readAll().toStdString(), "");
    }
    if (!QFileInfo(kSystemdAnalyze).isExecutable()) {
        GTEST_SKIP() << "no systemd-analyze here: the units were not verified";
    }
}

// The system unit's command, as systemd runs it: its Environment=, its
// user (nobody stands in for orventa-telemetry when the test runs as root),
// the state folder, owned by that user, in a temporary folder standing in
// for /var/lib. Frames from the KISS server of conf.ini land in the daily
// log, the CSV, the SQLite archive and at the SiDS server; the outbox and
// the archive's queue are in the state folder, nothing in a folder of its
// own home's. SIGTERM ends it cleanly.
TEST_F(SystemdUnits, SystemUnitCommandRunsTheStationLogger) {
    const QByteArray unit = ReadAll(tree.Path(kSystemUnit));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::setPermissions(
        dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                        QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    const QString stateRoot = dir.filePath(QStringLiteral("var/lib"));
    const QStringList stateDirs =
        Values(unit, QStringLiteral("Service"), QStringLiteral("StateDirectory"));
    ASSERT_EQ(stateDirs, QStringList({QStringLiteral("orventa-telemetry")}));
    const QString state = stateRoot + QStringLiteral("/orventa-telemetry");
    ASSERT_TRUE(QDir().mkpath(state));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("var"))).constData(), 0755);
    ::chmod(QFile::encodeName(stateRoot).constData(), 0755);
    ::chmod(QFile::encodeName(state).constData(), 0750);  // StateDirectoryMode

    // Who runs it.
    const bool root = ::geteuid() == 0;
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (root) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr) << "no user nobody to run the unit as";
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        ASSERT_EQ(::chown(QFile::encodeName(state).constData(), uid, gid), 0);
    } else {
        std::fprintf(stderr, "not root: the unit's command runs as the current user\n");
    }

    QTcpServer kiss;
    ASSERT_TRUE(kiss.listen(QHostAddress::LocalHost));
    testing::HttpTestServer sids;
    ASSERT_TRUE(sids.Start());
    const QString conf = dir.filePath(QStringLiteral("conf.ini"));
    Write(conf, "TCP_SERVER=127.0.0.1\nTCP_PORT=" + QByteArray::number(kiss.serverPort()) +
                    "\nSIDS_URL=http://127.0.0.1:" + QByteArray::number(sids.serverPort()) +
                    "/api/telemetry/\nSIDS_CALLSIGN=DL1ABC\nSIDS_LATITUDE=52.52\n"
                    "SIDS_LONGITUDE=13.405\nSIDS_NORAD_ID=99999\n");
    ::chmod(QFile::encodeName(conf).constData(), 0644);

    // ExecStart: the installed program is this build's, its conf.ini the
    // test's.
    const QStringList exec = Values(unit, QStringLiteral("Service"), QStringLiteral("ExecStart"));
    ASSERT_EQ(exec.size(), 1);
    QStringList args;
    for (const QString& word : exec[0].split(u' ', Qt::SkipEmptyParts)) {
        const std::optional<QString> expanded = Expand(word, stateRoot);
        ASSERT_TRUE(expanded) << word.toStdString();
        args << *expanded;
    }
    const qsizetype config = args.indexOf(QStringLiteral("--config"));
    ASSERT_GT(config, 0);
    ASSERT_LT(config + 1, args.size());
    EXPECT_EQ(QFileInfo(args[config + 1]).fileName(), QStringLiteral("conf.ini"));
    args[config + 1] = conf;
    args[0] = QStringLiteral(ORVENTA_DECODE_PATH);

    // The environment systemd gives a service of a user, then Environment=.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));  // nobody's
    env.insert(QStringLiteral("STATE_DIRECTORY"), state);
    for (const QString& line :
         Values(unit, QStringLiteral("Service"), QStringLiteral("Environment"))) {
        for (const QString& assignment : line.split(u' ', Qt::SkipEmptyParts)) {
            const std::optional<QString> expanded = Expand(assignment, stateRoot);
            ASSERT_TRUE(expanded && expanded->contains(u'=')) << assignment.toStdString();
            env.insert(expanded->section(u'=', 0, 0), expanded->section(u'=', 1));
        }
    }
    EXPECT_EQ(env.value(QStringLiteral("HOME")), state);

    QProcess logger;
    logger.setProcessEnvironment(env);
    const QStringList working =
        Values(unit, QStringLiteral("Service"), QStringLiteral("WorkingDirectory"));
    if (!working.isEmpty()) {
        logger.setWorkingDirectory(Expand(working[0], stateRoot).value_or(QString()));
    }
    if (root) {
        logger.start(QStringLiteral("setpriv"),
                     QStringList{QStringLiteral("--reuid=%1").arg(uid),
                                 QStringLiteral("--regid=%1").arg(gid),
                                 QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                         args);
    } else {
        logger.start(args[0], args.mid(1));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return kiss.hasPendingConnections(); }, kWaitMs))
        << logger.readAllStandardError().constData();
    QTcpSocket* peer = kiss.nextPendingConnection();
    peer->write(testing::KissDataFrame(testing::KnownBeacon(1)) +
                testing::KissDataFrame(testing::KnownBeacon(2)));
    peer->flush();
    const QString archive = state + QStringLiteral("/archive.sqlite");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sids.DeliveredBodies().size() == 2 && testing::ArchivedReceptions(archive).size() == 2; },
        kWaitMs))
        << logger.readAllStandardError().constData();
    logger.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logger.state() == QProcess::NotRunning; }, kWaitMs));
    const QByteArray err = logger.readAllStandardError();
    EXPECT_EQ(logger.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(logger.exitCode(), 0) << err.constData();
    EXPECT_TRUE(err.contains("orventa-decode: ended: 2 records received\n")) << err.constData();
    // Nothing but the program's own words in the journal.
    for (const QByteArray& line : err.split('\n')) {
        EXPECT_TRUE(line.isEmpty() || line.startsWith("orventa-decode: ")) << line.constData();
    }

    EXPECT_EQ(testing::ArchivedReceptions(archive),
              QStringList({QStringLiteral("DL1ABC live"), QStringLiteral("DL1ABC live")}));
    EXPECT_EQ(sids.DeliveredBodies().size(), 2);
    const QStringList logs = QDir(state).entryList({QStringLiteral("*_orventa.kss")});
    ASSERT_EQ(logs.size(), 1);
    const QByteArray logged = ReadAll(state + u'/' + logs[0]);
    EXPECT_EQ(logged.size(), 2 * 30 + testing::KissDataFrame(testing::KnownBeacon(1)).size() +
                                 testing::KissDataFrame(testing::KnownBeacon(2)).size());
    EXPECT_TRUE(logged.endsWith(testing::KissDataFrame(testing::KnownBeacon(2))));
    const QByteArray csv = ReadAll(state + QStringLiteral("/live.csv"));
    EXPECT_EQ(csv.count('\n'), 3);
    EXPECT_TRUE(csv.startsWith("record,rx_time,0 SW Mode,"));
    for (const char* name : {"sids-outbox", "archive-queue", "archive.sqlite", "live.csv"}) {
        SCOPED_TRACE(name);
        const QString path = state + u'/' + QString::fromLatin1(name);
        EXPECT_TRUE(QFile::exists(path));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, uid);
    }
    EXPECT_FALSE(QFile::exists(state + QStringLiteral("/.local")));
    EXPECT_EQ(QDir(stateRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("orventa-telemetry")}));
}

}  // namespace
}  // namespace orventa
