// The archive's connection to PostgreSQL: the libpq parameters of the URL
// reach the server, and when the server goes away nothing but the program's
// own words reaches the terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include "archive/archive_target.h"
#include "archive/sql_messages.h"
#include "archive/telemetry_archive.h"
#include "support/postgres_suite.h"
#include "support/wait_for.h"
#include "support/qt_printers.h"

namespace orventa {
namespace {

using testing::PostgresTestServer;

const QString kSampleLog = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day.kss");
constexpr int kWaitMs = 60000;  // only an upper bound

// What this process writes on standard error (descriptor 2, where libpq
// and Qt's default message handler write) while it lives, read by Text().
class CapturedStandardError {
  public:
    CapturedStandardError() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = ::dup(STDERR_FILENO);
        if (file_ != nullptr && saved_ >= 0) {
            ::dup2(::fileno(file_), STDERR_FILENO);
        }
    }
    ~CapturedStandardError() {
        Restore();
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    bool Capturing() const { return file_ != nullptr && saved_ >= 0; }
    // Ends the capture; what was written.
    QByteArray Text() {
        Restore();
        QByteArray text;
        if (file_ == nullptr) {
            return text;
        }
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
            text.append(buffer, static_cast<qsizetype>(n));
        }
        return text;
    }

  private:
    void Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

using testing::WaitFor;

// A server for the suite; each test works in databases of its own.
class PostgresConnectionTest : public testing::PostgresSuite {
  protected:
    // The URL of a new, empty database of that name.
    static QString NewUrl(const QString& name) {
        NewDatabase(name);
        return UrlOf(name);
    }

    // The application names of the sessions on a database.
    static QStringList Sessions(const QString& database) {
        QStringList names;
        EXPECT_EQ(Exec(QStringLiteral("postgres"),
                       QStringLiteral("SELECT application_name FROM pg_stat_activity WHERE "
                                      "datname = '%1' ORDER BY 1")
                           .arg(database),
                       &names),
                  QString());
        return names;
    }

};

// The URL's parameters reach libpq and the server: the archive's session
// bears the name the URL gives it, quoted as libpq wants it, also through
// options; a session attribute the server does not offer keeps the
// archive closed, with libpq's reason.
TEST_F(PostgresConnectionTest, UrlParametersReachTheServer) {
    struct Case {
        const char* name;
        QString query;         // appended to the database's URL
        QStringList sessions;  // the application names seen while the archive is open
        QString refused;       // else part of why it cannot open
    };
    const Case cases[] = {
        {"no parameters", QString(), {QString()}, {}},
        {"application_name with a space, a quote and a backslash",
         QStringLiteral("&application_name=orventa%20O'Brien%5C2"),
         {QStringLiteral("orventa O'Brien\\2")},
         {}},
        {"options holding a setting",
         QStringLiteral("&options=-c%20application_name%3Dset_by_options"),
         {QStringLiteral("set_by_options")},
         {}},
        {"read-only session from a server that writes",
         QStringLiteral("&target_session_attrs=read-only&connect_timeout=5"),
         {},
         QStringLiteral("read-only")},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString database = QStringLiteral("parameters_%1").arg(round++);
        const ArchiveSetting setting = ParseArchiveSetting(NewUrl(database) + c.query, {});
        ASSERT_EQ(setting.problem, QString());
        ASSERT_TRUE(setting.target.has_value());
        TelemetryArchive archive;
        const QString opened = archive.Open(*setting.target);
        if (c.refused.isEmpty()) {
            EXPECT_EQ(opened, QString());
            EXPECT_EQ(Sessions(database), c.sessions);
        } else {
            EXPECT_TRUE(opened.contains(c.refused)) << opened.toStdString();
        }
    }
}

// The server's warnings (here: ROLLBACK outside a transaction) are printed
// by libpq on standard error; on a connection kept quiet they are not.
TEST_F(PostgresConnectionTest, QuietConnectionPrintsNoServerNotices) {
    struct Case {
        const char* name;
        bool quiet;
        QByteArray printed;
    };
    const Case cases[] = {
        {"as libpq does", false, "WARNING:  there is no transaction in progress\n"},
        {"kept quiet", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("notices");
        {
            QSqlDatabase db = Connect(name, server_->Database());
            ASSERT_TRUE(db.isOpen());
            if (c.quiet) {
                ASSERT_TRUE(KeepServerNoticesQuiet(db.driver()->handle()));
            }
            CapturedStandardError captured;
            ASSERT_TRUE(captured.Capturing());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(QStringLiteral("ROLLBACK")));
            EXPECT_EQ(captured.Text(), c.printed);
        }
        QSqlDatabase::removeDatabase(name);
    }
}

// What reached each of two message handlers: the last installed, which
// sees every message and hands it on, and the one before the filter.
struct HandledMessages {
    QStringList seen;
    QStringList passed;
    QtMessageHandler next = nullptr;
};
HandledMessages& Handled() {
    static HandledMessages handled;
    return handled;
}

// The server goes away under a connection of the driver's that is in a
// transaction with a statement prepared: what the driver then says of the
// statement and of the connection still in use is dropped by the filter,
// and nothing reaches standard error.
TEST_F(PostgresConnectionTest, DriverWarningsOfAnOutageAreDropped) {
    Handled() = {};
    const QString name = QStringLiteral("outage-driver");
    {
        QSqlDatabase db = Connect(name, server_->Database());
        ASSERT_TRUE(db.isOpen());
        ASSERT_TRUE(KeepServerNoticesQuiet(db.driver()->handle()));
        auto prepared = std::make_unique<QSqlQuery>(db);
        ASSERT_TRUE(prepared->prepare(QStringLiteral("SELECT 1 WHERE 1 = ?")));
        ASSERT_TRUE(db.transaction());
        server_->Stop(PostgresTestServer::StopMode::Immediate);

        CapturedStandardError captured;
        ASSERT_TRUE(captured.Capturing());
        const QtMessageHandler original =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                Handled().passed << text;
            });
        KeepDriverMessagesQuiet();
        Handled().next = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                Handled().seen << text;
                Handled().next(type, context, text);
            });
        EXPECT_FALSE(db.commit());
        EXPECT_FALSE(db.rollback());
        prepared.reset();
        QSqlDatabase::removeDatabase(name);
        qInstallMessageHandler(original);
        EXPECT_EQ(captured.Text(), QByteArray());
    }
    const QString restarted = server_->Start();
    ASSERT_EQ(restarted, QString()) << server_->LogText().toStdString();
    // The driver did speak: of the statement it could not free and of the
    // connection still in use, at least.
    EXPECT_GE(Handled().seen.size(), 2) << Handled().seen.join(u'|').toStdString();
    EXPECT_EQ(Handled().passed, QStringList());
}

// orventa-decode --archive has the database open when the server stops
// as in a crash; the frames it reads then cannot be written. Standard error
// holds the program's own lines only: the failure once, and the count;
// nothing of the driver's or libpq's.
TEST_F(PostgresConnectionTest, OutageIsToldInTheProgramsOwnWordsOnly) {
    QFile log(kSampleLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray frames = log.readAll();
    const QString url = NewUrl(QStringLiteral("outage"));

    // The program reads its file from a FIFO: once it has opened it, it has
    // opened the archive too, and it waits for the frames.
    QTemporaryDir home;
    const QString fifo = home.filePath(QStringLiteral("frames.kss"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    QProcess decode;
    decode.setProcessEnvironment(env);
    decode.start(QStringLiteral(ORVENTA_DECODE_PATH),
                 {QStringLiteral("--archive"), fifo, QStringLiteral("--db"), url});
    ASSERT_TRUE(decode.waitForStarted(kWaitMs));
    // Opening the FIFO for writing succeeds once the program reads it.
    int writer = -1;
    const bool reading = WaitFor(
        [&] {
            writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            return writer >= 0 || decode.state() == QProcess::NotRunning;
        },
        kWaitMs);
    server_->Stop(PostgresTestServer::StopMode::Immediate);
    bool written = false;
    if (writer >= 0) {
        // A program that ended early fails the write rather than this test.
        const auto pipeSignal = std::signal(SIGPIPE, SIG_IGN);
        ::fcntl(writer, F_SETFL, ::fcntl(writer, F_GETFL) & ~O_NONBLOCK);
        qsizetype done = 0;
        for (ssize_t n = 0; done < frames.size(); done += n) {
            n = ::write(writer, frames.constData() + done,
                        static_cast<std::size_t>(frames.size() - done));
            if (n <= 0) {
                break;
            }
        }
        written = done == frames.size();
        ::close(writer);
        std::signal(SIGPIPE, pipeSignal);
    }
    const bool finished = decode.waitForFinished(kWaitMs);
    const QString restarted = server_->Start();
    const QByteArray err = decode.readAllStandardError();
    ASSERT_TRUE(reading && writer >= 0) << err.toStdString();
    ASSERT_TRUE(written);
    ASSERT_TRUE(finished);
    ASSERT_EQ(restarted, QString()) << server_->LogText().toStdString();

    EXPECT_EQ(decode.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(decode.exitCode(), 1);
    EXPECT_TRUE(decode.readAllStandardOutput().isEmpty());
    QList<QByteArray> lines = err.split('\n');
    EXPECT_TRUE(lines.takeLast().isEmpty()) << "no line break at the end";
    ASSERT_EQ(lines.size(), 2) << err.toStdString();
    EXPECT_TRUE(
        lines[0].startsWith("orventa-decode: cannot write the archive the PostgreSQL "
                            "database outage as orventa on "))
        << err.toStdString();
    EXPECT_EQ(lines[1], "orventa-decode: 288 frames read, 0 new") << err.toStdString();
}

}  // namespace
}  // namespace orventa
