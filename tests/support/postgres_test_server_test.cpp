/*
 * Starts real servers through PostgresTestServer and checks what other tests rely on: rows that
 * outlive a stop, separate sessions, a socket as the only way in, and nothing left behind by a
 * killed test process. The first three tests start a server with START_OR_SKIP and talk to it
 * through Connection objects, declared after the server so that they close before its destructor
 * stops it. The last test runs this same program again as a child, told apart by an environment
 * variable, and finds the child's server through the folder name the child prints.
 */
#include "support/postgres_test_server.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <cerrno>
#include <iostream>
#include <ostream>
#include <utility>

// Texts in failure messages as text.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace orventa::testing {
namespace {

// A macro, not a function: GTEST_SKIP returns from the function it stands in, so inside a helper
// it would leave only the helper and the test would go on without a server.
#define START_OR_SKIP(server)                                                              \
    if (const QString why = (server).Start(); !why.isEmpty()) {                            \
        GTEST_SKIP() << "PostgreSQL server cannot be started here: " << why.toStdString(); \
    }

// A QPSQL connection of its own to the test server.
class Connection {
  public:
    // Only registers the connection; the server is not contacted before Open(). Qt keeps
    // connections by name for the whole program, so two living objects need different names.
    Connection(const PostgresTestServer& server, QString name) : name_(std::move(name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(server.SocketFolder());
        db.setPort(server.Port());
        db.setUserName(server.User());
        db.setDatabaseName(server.Database());
    }
    ~Connection() {
        // The handle from Db() is a temporary that ends with this statement; removeDatabase()
        // needs every copy and query of the connection gone.
        Db().close();
        QSqlDatabase::removeDatabase(name_);
    }
    // With false, looking up the connection doesn't open it, so a closed one stays closed until
    // Open().
    QSqlDatabase Db() const { return QSqlDatabase::database(name_, false); }
    // Opens the connection anew; the reason when it cannot.
    QString Open() const {
        QSqlDatabase db = Db();
        // After a server stop the handle can still count as open although its session is dead,
        // hence the close first.
        db.close();
        return db.open() ? QString() : db.lastError().text();
    }
    // The first column of each row as text, or the error.
    QStringList Column(const QString& statement) const {
        QSqlQuery query(Db());
        if (!query.exec(statement)) {
            // An error comes back as a single row, so a comparison with the expected rows fails
            // and shows its text.
            return {QStringLiteral("error: ") + query.lastError().text()};
        }
        QStringList values;
        while (query.next()) {
            values << query.value(0).toString();
        }
        return values;
    }
    bool Exec(const QString& statement) const {
        QSqlQuery query(Db());
        const bool done = query.exec(statement);
        // Records the failure with its statement; callers wrap the result in ASSERT_TRUE to end
        // the test as well.
        EXPECT_TRUE(done) << statement.toStdString() << ": "
                          << query.lastError().text().toStdString();
        return done;
    }

  private:
    QString name_;
};

// Rows written before a stop are there after the next start, whether the
// server went down cleanly or as in a crash; while it is down, the open
// connection fails and no new one is taken.
TEST(PostgresServer, KeepsRowsAcrossStopsAndStarts) {
    PostgresTestServer server;
    START_OR_SKIP(server);
    Connection connection(server, QStringLiteral("stops"));
    ASSERT_EQ(connection.Open(), QString());
    ASSERT_TRUE(connection.Exec(QStringLiteral("CREATE TABLE frames (id integer, note text)")));

    const struct {
        PostgresTestServer::StopMode mode;
        const char* note;
    } stops[] = {{PostgresTestServer::StopMode::Fast, "before a clean stop"},
                 {PostgresTestServer::StopMode::Immediate, "before a crash"}};
    QStringList notes;
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.note);
        // The id is the number of notes so far, 0 then 1, so ORDER BY id returns the rows in the
        // order of notes. The second round expects both texts, which shows that the first row
        // survived both stops.
        ASSERT_TRUE(connection.Exec(QStringLiteral("INSERT INTO frames VALUES (%1, '%2')")
                                        .arg(notes.size())
                                        .arg(stop.note)));
        notes << QString::fromLatin1(stop.note);

        server.Stop(stop.mode);
        EXPECT_FALSE(server.IsRunning());
        // Uses the session opened before the stop, while the connection below tries a new one.
        QSqlQuery query(connection.Db());
        EXPECT_FALSE(query.exec(QStringLiteral("SELECT 1")));
        Connection late(server, QStringLiteral("late"));
        EXPECT_NE(late.Open(), QString());

        // The folder still exists, so Start() runs neither initdb nor createdb and the table is
        // kept.
        ASSERT_EQ(server.Start(), QString()) << server.LogText().toStdString();
        EXPECT_TRUE(server.IsRunning());
        ASSERT_EQ(connection.Open(), QString());
        EXPECT_EQ(connection.Column(QStringLiteral("SELECT note FROM frames ORDER BY id")), notes);
    }
}

// Two connections at once are two sessions of the same database.
TEST(PostgresServer, TakesTwoConnectionsAtOnce) {
    PostgresTestServer server;
    START_OR_SKIP(server);
    Connection writer(server, QStringLiteral("writer"));
    Connection reader(server, QStringLiteral("reader"));
    ASSERT_EQ(writer.Open(), QString());
    ASSERT_EQ(reader.Open(), QString());

    ASSERT_TRUE(writer.Exec(QStringLiteral("CREATE TABLE passes (station text)")));
    ASSERT_TRUE(writer.Exec(QStringLiteral("INSERT INTO passes VALUES ('Bochum')")));
    EXPECT_EQ(reader.Column(QStringLiteral("SELECT station FROM passes")),
              QStringList{QStringLiteral("Bochum")});
    // PostgreSQL serves each session with a process of its own, so different process ids prove two
    // sessions.
    const QString backend = QStringLiteral("SELECT pg_backend_pid()");
    EXPECT_NE(writer.Column(backend), reader.Column(backend));
}

// The server is reached through its socket only, and its URL names it for
// libpq (psql here).
TEST(PostgresServer, ListensOnItsSocketOnly) {
    PostgresTestServer server;
    START_OR_SKIP(server);
    EXPECT_TRUE(QFileInfo::exists(
        QDir(server.SocketFolder()).filePath(QStringLiteral(".s.PGSQL.%1").arg(server.Port()))));
    Connection connection(server, QStringLiteral("socket"));
    ASSERT_EQ(connection.Open(), QString());
    // SHOW returns a row even for an empty setting: one empty text, not an empty list.
    EXPECT_EQ(connection.Column(QStringLiteral("SHOW listen_addresses")), QStringList{QString()});

    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These lead nowhere on purpose: psql falls back on them only for what the URL leaves out, so
    // it connects only if the URL itself gives host and port.
    environment.insert(QStringLiteral("PGHOST"), QStringLiteral("/nonexistent"));
    environment.insert(QStringLiteral("PGPORT"), QStringLiteral("1"));
    psql.setProcessEnvironment(environment);
    psql.start(QDir(server.BinFolder()).filePath(QStringLiteral("psql")),
               {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"),
                QStringLiteral("-d"), server.Url(), QStringLiteral("-c"),
                QStringLiteral("SELECT current_user, current_database()")});
    ASSERT_TRUE(psql.waitForFinished(30000));
    EXPECT_EQ(psql.readAllStandardOutput(), "orventa|archive\n")
        << psql.readAllStandardError().toStdString();
}

const char kChildVariable[] = "ORVENTA_PG_SERVE_UNTIL_KILLED";

// The test process that StopsWhenTheTestProcessIsKilled kills: starts a
// server, names its folder and waits.
void ServeUntilKilled() {
    PostgresTestServer server;
    if (const QString why = server.Start(); !why.isEmpty()) {
        // The parent reads single lines, so simplified() folds a reason that may carry a whole
        // server log into one. std::endl flushes, without which text written to a pipe could wait
        // in the buffer during the sleep.
        std::cout << "cannot start: " << why.simplified().toStdString() << std::endl;
        return;
    }
    std::cout << "socket folder: " << server.SocketFolder().toStdString() << std::endl;
    // An upper limit: if no one kills the child, it returns and the destructor cleans up.
    QThread::sleep(120);
}

bool ProcessRuns(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Signal 0 only asks whether the process exists; an error other than ESRCH, such as a missing
    // permission, still means that it does.
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return false;
    }
    // A zombie no one has reaped yet has gone as well.
    return !stat.open(QIODevice::ReadOnly) || !stat.readAll().contains(") Z ");
}

// A test process killed before its destructors run leaves no server and no
// folder behind: the watchdog stops the one and removes the other.
TEST(PostgresServer, StopsWhenTheTestProcessIsKilled) {
    // Must come first, or each child would start another child.
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        ServeUntilKilled();
        return;
    }
    QProcess test;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    test.setProcessEnvironment(environment);
    test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    test.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=PostgresServer.StopsWhenTheTestProcessIsKilled")});
    QString folder;
    for (QDeadlineTimer deadline(120000); folder.isEmpty() && !deadline.hasExpired();) {
        // Lines already buffered are taken before waiting, since waitForReadyRead() reports only
        // new data. The child's other googletest output is read and ignored.
        if (!test.canReadLine() && !test.waitForReadyRead(1000)) {
            ASSERT_EQ(test.state(), QProcess::Running) << "the test process ended early";
            continue;
        }
        const QString line = QString::fromLocal8Bit(test.readLine()).trimmed();
        if (line.startsWith(QLatin1String("cannot start: "))) {
            test.waitForFinished();
            GTEST_SKIP() << "PostgreSQL server cannot be started here: "
                         << line.mid(14).toStdString();
        }
        if (line.startsWith(QLatin1String("socket folder: "))) {
            // The prefix "socket folder: " has 15 characters.
            folder = line.mid(15);
        }
    }
    ASSERT_FALSE(folder.isEmpty());
    QFile pidFile(QDir(folder).filePath(QStringLiteral("data/postmaster.pid")));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    // The first line of postmaster.pid is the server's process id, read now because the folder is
    // to vanish. Unreadable text gives 0, which the next check must stop: kill() with 0 would
    // signal the test's own process group.
    const pid_t server = pidFile.readLine().trimmed().toInt();
    ASSERT_GT(server, 0);
    ASSERT_TRUE(ProcessRuns(server));

    // SIGKILL cannot be caught, so no destructor writes "done" and the watchdog's read ends at the
    // closed pipe.
    ASSERT_EQ(::kill(pid_t(test.processId()), SIGKILL), 0);
    test.waitForFinished();
    QDeadlineTimer deadline(60000);
    // Waits for both, since the watchdog removes the folder only after pg_ctl has returned.
    while ((ProcessRuns(server) || QFileInfo::exists(folder)) && !deadline.hasExpired()) {
        QThread::msleep(100);
    }
    EXPECT_FALSE(ProcessRuns(server));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Reached with a living server only when the checks above failed; it is then ended here so
    // that a failed run leaves nothing behind.
    if (ProcessRuns(server)) {
        ::kill(server, SIGQUIT);  // the postmaster's immediate shutdown
    }
    QDir(folder).removeRecursively();
}

}  // namespace
}  // namespace orventa::testing
