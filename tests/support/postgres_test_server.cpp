#include "support/postgres_test_server.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>
#include <QVersionNumber>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace orventa::testing {

namespace {

bool HasServerPrograms(const QString& folder) {
    if (folder.isEmpty()) {
        return false;
    }
    for (const char* name : {"initdb", "pg_ctl", "postgres", "createdb"}) {
        const QFileInfo program(QDir(folder).filePath(QLatin1String(name)));
        if (!program.isFile() || !program.isExecutable()) {
            return false;
        }
    }
    return true;
}

// pg_config --bindir first, then the newest of Debian's
// /usr/lib/postgresql/<version>/bin, then the folder of an initdb on PATH
// (with its links followed: pg_ctl finds postgres beside its real file).
QString FindBinFolder() {
    if (const QString pgConfig = QStandardPaths::findExecutable(QStringLiteral("pg_config"));
        !pgConfig.isEmpty()) {
        QProcess process;
        process.start(pgConfig, {QStringLiteral("--bindir")});
        if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0) {
            const QString folder =
                QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
            if (HasServerPrograms(folder)) {
                return folder;
            }
        }
    }
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
    });
    for (const QString& name : std::as_const(names)) {
        if (const QString folder = versions.filePath(name + QStringLiteral("/bin"));
            HasServerPrograms(folder)) {
            return folder;
        }
    }
    if (const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
        !initdb.isEmpty()) {
        if (const QString folder = QFileInfo(QFileInfo(initdb).canonicalFilePath()).path();
            HasServerPrograms(folder)) {
            return folder;
        }
    }
    return {};
}

// initdb and postgres refuse to run as root: a test running as root runs
// them as nobody.
std::optional<std::pair<uid_t, gid_t>> ServerUserForRoot() {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    const passwd* nobody = ::getpwnam("nobody");
    return std::pair<uid_t, gid_t>{nobody != nullptr ? nobody->pw_uid : 65534,
                                   nobody != nullptr ? nobody->pw_gid : 65534};
}

// Run in the child between fork and exec: nothing there but system calls.
std::function<void()> BecomeUser(std::pair<uid_t, gid_t> user, bool sessionOfItsOwn) {
    return [user, sessionOfItsOwn] {
        if (sessionOfItsOwn) {
            ::setsid();
        }
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.second) != 0 ||
            ::setuid(user.first) != 0) {
            ::_exit(127);
        }
    };
}

bool SearchableByOthers(const QString& folder) {
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty()) {
        return false;
    }
    for (;;) {
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0 ||
            (status.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (path == QStringLiteral("/")) {
            return true;
        }
        path = QFileInfo(path).path();
    }
}

const char kFolderTemplate[] = "/orventa-pg-XXXXXX";

// Where the server's folder goes: the temporary folder, or /tmp when the
// socket's path would not fit a sockaddr_un there or, for a server running
// as nobody, nobody cannot reach it.
QString ParentFolder(bool forOtherUser, int port) {
    for (const QString& candidate : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        const QByteArray socket = QFile::encodeName(candidate + QLatin1String(kFolderTemplate) +
                                                    QStringLiteral("/.s.PGSQL.%1").arg(port));
        if (socket.size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
            continue;
        }
        if (forOtherUser && !SearchableByOthers(candidate)) {
            continue;
        }
        return candidate;
    }
    return {};
}

// The programs see none of the test's PG* variables (PGHOST, PGPORT,
// PGDATA, ...), which would point them elsewhere, and speak English.
QProcessEnvironment ToolEnvironment(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys()) {
        if (key.startsWith(QLatin1String("PG"))) {
            environment.remove(key);
        }
    }
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("HOME"), home);
    return environment;
}

// A string of postgresql.conf, quoted.
QString ConfString(QString text) {
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The watchdog: a shell that reads one line from a pipe whose only writer
// is the test process. The destructor, which stops the server and removes
// the folder itself, writes "done". Should the test process die first in
// any way, even by SIGKILL, the kernel closes its end of the pipe, the read
// ends without "done", and the shell stops the server and removes the folder.
// (Waiting on the test's PID would not do: as nobody the shell may not
// signal a root test process, and kill -0 then fails as for a process that
// has gone.) The pipe's end in the test process closes on exec, so no other
// program (the server neither) keeps it open; a child the test forks
// without exec holds it until that child ends. The shell runs in a session of
// its own and ignores the usual signals, so that Ctrl-C in a terminal or a
// test runner ending the test's process group leaves it to do its work; as
// root it runs as nobody, like the server, since pg_ctl refuses root.
const char kWatchdogScript[] = R"(trap '' HUP INT QUIT TERM PIPE
IFS= read -r word
[ "$word" = done ] && exit 0
"$1" stop -D "$2" -m immediate -w -t 60
rm -rf "$3"
)";

}  // namespace

PostgresTestServer::~PostgresTestServer() {
    if (folder_) {
        Discard();
    }
}

QString PostgresTestServer::Start() {
    if (folder_) {
        return running_ ? QString() : StartServer();
    }
    binFolder_ = FindBinFolder();
    if (binFolder_.isEmpty()) {
        return QStringLiteral(
            "no PostgreSQL server programs (initdb, pg_ctl, postgres, createdb) in the folder of "
            "pg_config --bindir, in /usr/lib/postgresql/*/bin or on PATH");
    }
    serverUser_ = ServerUserForRoot();
    const QString parent = ParentFolder(serverUser_.has_value(), kPort);
    if (parent.isEmpty()) {
        return QStringLiteral("no folder for the server's socket: in %1 its path is too long%2")
            .arg(QDir::tempPath(),
                 serverUser_ ? QStringLiteral(" or the user nobody cannot reach it") : QString());
    }
    folder_ = std::make_unique<QTemporaryDir>(parent + QLatin1String(kFolderTemplate));
    if (!folder_->isValid()) {
        const QString why =
            QStringLiteral("cannot create a folder in %1: %2").arg(parent, folder_->errorString());
        folder_.reset();
        return why;
    }
    // The folder holds the socket and the data folder that initdb creates;
    // as root it becomes nobody's (mode 0700 still).
    if (serverUser_ && ::chown(QFile::encodeName(folder_->path()).constData(), serverUser_->first,
                               serverUser_->second) != 0) {
        const QString why = QStringLiteral("cannot hand %1 to the user nobody: %2")
                                .arg(folder_->path(), QString::fromLocal8Bit(std::strerror(errno)));
        Discard();
        return why;
    }
    StartWatchdog();
    QString why =
        watchdog_ ? CreateCluster() : QStringLiteral("cannot start the watchdog (/bin/sh)");
    if (why.isEmpty()) {
        why = StartServer();
    }
    if (why.isEmpty()) {
        const Run created =
            RunTool(QStringLiteral("createdb"),
                    {QStringLiteral("-h"), SocketFolder(), QStringLiteral("-p"),
                     QString::number(kPort), QStringLiteral("-U"), User(), Database()});
        if (!created.finished || created.exitCode != 0) {
            why = Describe(QStringLiteral("createdb"), created);
        }
    }
    if (!why.isEmpty()) {
        Discard();
    }
    return why;
}

void PostgresTestServer::Stop(StopMode mode) {
    if (!folder_ ||
        (!running_ &&
         !QFile::exists(QDir(DataFolder()).filePath(QStringLiteral("postmaster.pid"))))) {
        return;
    }
    const auto stop = [this](const char* how) {
        const Run run = RunTool(
            QStringLiteral("pg_ctl"),
            {QStringLiteral("stop"), QStringLiteral("-D"), DataFolder(), QStringLiteral("-m"),
             QLatin1String(how), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")});
        return run.finished && run.exitCode == 0;
    };
    if (!stop(mode == StopMode::Fast ? "fast" : "immediate") && mode == StopMode::Fast) {
        stop("immediate");
    }
    running_ = false;
}

QString PostgresTestServer::Restart() {
    Stop();
    return Start();
}

bool PostgresTestServer::IsRunning() const {
    if (!folder_) {
        return false;
    }
    const Run run = RunTool(QStringLiteral("pg_ctl"),
                            {QStringLiteral("status"), QStringLiteral("-D"), DataFolder()});
    return run.finished && run.exitCode == 0;
}

QString PostgresTestServer::Url() const {
    return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
        .arg(User(), Database(), QString::fromLatin1(QUrl::toPercentEncoding(SocketFolder())),
             QString::number(kPort));
}

QString PostgresTestServer::LogText() const {
    if (!folder_) {
        return {};
    }
    QFile log(LogFile());
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

PostgresTestServer::Run PostgresTestServer::RunTool(const QString& tool,
                                                    const QStringList& arguments,
                                                    int timeoutMs) const {
    QProcess process;
    process.setProgram(QDir(binFolder_).filePath(tool));
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessEnvironment(ToolEnvironment(folder_->path()));
    // A folder the server's user can enter (not so the test's own as root).
    process.setWorkingDirectory(folder_->path());
    if (serverUser_) {
        process.setChildProcessModifier(BecomeUser(*serverUser_, false));
    }
    Run run;
    process.start();
    if (!process.waitForStarted(30000)) {
        run.output = process.errorString();
        return run;
    }
    run.finished =
        process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return run;
}

QString PostgresTestServer::Describe(const QString& tool, const Run& run) const {
    QString why = run.finished
                      ? QStringLiteral("%1 failed (exit code %2)").arg(tool).arg(run.exitCode)
                      : QStringLiteral("%1 did not finish").arg(tool);
    if (run.finished && run.exitCode == 127 && serverUser_) {
        why += QStringLiteral(", perhaps it could not become the user nobody");
    }
    if (!run.output.isEmpty()) {
        why += QStringLiteral(": ") + run.output;
    }
    return why;
}

QString PostgresTestServer::CreateCluster() {
    // No locale but C, UTF-8, and no waiting for the disk (-N): a throwaway
    // cluster for one test process.
    const Run run =
        RunTool(QStringLiteral("initdb"),
                {QStringLiteral("-D"), DataFolder(), QStringLiteral("-U"), User(),
                 QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                 QStringLiteral("UTF8"), QStringLiteral("--no-locale"), QStringLiteral("-N")});
    if (!run.finished || run.exitCode != 0) {
        return Describe(QStringLiteral("initdb"), run);
    }
    // Later lines of postgresql.conf win over earlier ones.
    QFile conf(QDir(DataFolder()).filePath(QStringLiteral("postgresql.conf")));
    const QString settings =
        QStringLiteral(
            "\n"
            "# A server for one test process: a socket in its own folder and no TCP\n"
            "# at all, little memory, and no waiting for the disk. Commits still\n"
            "# reach the kernel before they return (synchronous_commit stays on),\n"
            "# so that a server stopped as in a crash keeps every committed row.\n"
            "listen_addresses = ''\n"
            "unix_socket_directories = %1\n"
            "port = %2\n"
            "shared_buffers = 16MB\n"
            "fsync = off\n"
            "full_page_writes = off\n")
            .arg(ConfString(SocketFolder()), QString::number(kPort));
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Append) || conf.write(settings.toUtf8()) < 0 ||
        !conf.flush()) {
        return QStringLiteral("cannot write %1: %2").arg(conf.fileName(), conf.errorString());
    }
    return {};
}

QString PostgresTestServer::StartServer() {
    const Run run =
        RunTool(QStringLiteral("pg_ctl"),
                {QStringLiteral("start"), QStringLiteral("-D"), DataFolder(), QStringLiteral("-l"),
                 LogFile(), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")});
    if (!run.finished || run.exitCode != 0) {
        QString why = Describe(QStringLiteral("pg_ctl start"), run);
        if (const QString log = LogText().trimmed(); !log.isEmpty()) {
            why += QStringLiteral("\nserver log:\n") + log;
        }
        return why;
    }
    running_ = true;
    return {};
}

void PostgresTestServer::StartWatchdog() {
    auto watchdog = std::make_unique<QProcess>();
    watchdog->setProgram(QStringLiteral("/bin/sh"));
    watchdog->setArguments({QStringLiteral("-c"), QLatin1String(kWatchdogScript),
                            QStringLiteral("orventa-pg-watchdog"),
                            QDir(binFolder_).filePath(QStringLiteral("pg_ctl")), DataFolder(),
                            SocketFolder()});
    watchdog->setStandardOutputFile(QProcess::nullDevice());
    watchdog->setStandardErrorFile(QProcess::nullDevice());
    watchdog->setProcessEnvironment(ToolEnvironment(folder_->path()));
    watchdog->setWorkingDirectory(folder_->path());
    if (serverUser_) {
        watchdog->setChildProcessModifier(BecomeUser(*serverUser_, true));
    } else {
        watchdog->setChildProcessModifier([] { ::setsid(); });
    }
    watchdog->start(QIODevice::WriteOnly);
    if (watchdog->waitForStarted(30000)) {
        watchdog_ = std::move(watchdog);
    }
}

void PostgresTestServer::EndWatchdog() {
    if (!watchdog_) {
        return;
    }
    watchdog_->write("done\n");
    watchdog_->closeWriteChannel();
    if (!watchdog_->waitForFinished(10000)) {
        watchdog_->kill();
        watchdog_->waitForFinished();
    }
    watchdog_.reset();
}

// Stops the server, ends the watchdog and removes the folder.
void PostgresTestServer::Discard() {
    Stop();
    EndWatchdog();
    folder_->remove();
    folder_.reset();
    running_ = false;
}

QString PostgresTestServer::DataFolder() const {
    return QDir(folder_->path()).filePath(QStringLiteral("data"));
}

QString PostgresTestServer::LogFile() const {
    return QDir(folder_->path()).filePath(QStringLiteral("server.log"));
}

}  // namespace orventa::testing
