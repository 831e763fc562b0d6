#pragma once

#include <sys/types.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <utility>

namespace orventa::testing {

// A PostgreSQL server of a test's own: a new cluster in a temporary folder,
// reached only through a Unix socket in that folder (it listens on no TCP
// address at all), with the superuser "orventa" (no password: trust) and an
// empty database "archive".
//
// A test starts it and skips, with the reason, where no server can run:
//
//     PostgresTestServer server;
//     if (QString why = server.Start(); !why.isEmpty()) {
//         GTEST_SKIP() << "PostgreSQL server cannot be started here: " << why.toStdString();
//     }
//
// Start() takes a second or two (initdb), so a test suite that needs a
// server in many tests shares one (SetUpTestSuite) and empties its tables
// between tests.
//
// PostgreSQL refuses to run as root: a test running as root runs the server
// as the user nobody. The destructor stops the server and removes the
// folder; should the test process die first (crash, SIGKILL), a watchdog
// process does both.
class PostgresTestServer {
  public:
    enum class StopMode {
        Fast,       // ends the open sessions and shuts down cleanly
        Immediate,  // ends the server as a crash would: recovery at the next start
    };

    PostgresTestServer() = default;
    ~PostgresTestServer();
    PostgresTestServer(const PostgresTestServer&) = delete;
    PostgresTestServer& operator=(const PostgresTestServer&) = delete;

    // The first call creates the cluster and the database and starts the
    // server; after Stop() a call starts the server again on the same data
    // and socket; while the server runs it does nothing. Empty when the
    // server runs, else why it cannot.
    QString Start();
    // Stops the server and keeps its data; nothing when it is not running.
    void Stop(StopMode mode = StopMode::Fast);
    // Stop() then Start().
    QString Restart();
    // Asks pg_ctl whether the server runs.
    bool IsRunning() const;

    // The folder of the server's socket (a libpq host name of its own).
    QString SocketFolder() const { return folder_ ? folder_->path() : QString(); }
    int Port() const { return kPort; }
    QString User() const { return QStringLiteral("orventa"); }
    QString Database() const { return QStringLiteral("archive"); }
    // postgresql://orventa@/archive?host=<socket folder>&port=<port>
    QString Url() const;
    // The folder of initdb, pg_ctl and the client programs (psql, createdb).
    QString BinFolder() const { return binFolder_; }
    // What the server wrote to its log, for the message of a failed test.
    QString LogText() const;

  private:
    // Any port will do: the socket's folder is the server's own, so servers
    // of tests running side by side never meet.
    static constexpr int kPort = 5432;

    struct Run {
        bool finished = false;  // ran to its end within the time allowed
        int exitCode = -1;
        QString output;  // standard output and error
    };
    Run RunTool(const QString& tool, const QStringList& arguments, int timeoutMs = 120000) const;
    QString Describe(const QString& tool, const Run& run) const;

    QString CreateCluster();
    QString StartServer();
    void StartWatchdog();
    void EndWatchdog();
    void Discard();

    QString DataFolder() const;
    QString LogFile() const;

    QString binFolder_;
    // The user the server runs as when the test runs as root.
    std::optional<std::pair<uid_t, gid_t>> serverUser_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QProcess> watchdog_;
    bool running_ = false;
};

}  // namespace orventa::testing
