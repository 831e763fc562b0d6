#include "sql_messages.h"

#include <dlfcn.h>

#include <QByteArray>
#include <QLatin1String>
#include <QRegularExpression>
#include <QVariant>
#include <atomic>
#include <cstring>
#include <mutex>

namespace orventa {

namespace {

// The handler that was there before the filter.
std::atomic<QtMessageHandler> previous{nullptr};

void DropDriverMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // A fatal message ends the program: it is shown, whoever sends it.
    if (type != QtFatalMsg && IsDriverMessage(context, text)) {
        return;
    }
    if (const QtMessageHandler next = previous.load()) {
        next(type, context, text);
    }
}

// How the drivers' texts begin where they name no class of Qt SQL: the
// PostgreSQL driver's, the SQLite driver's about notifications (which the
// archive does not use), and libpq's own errors, which the PostgreSQL
// driver passes on as they are when a setting fails right after it has
// connected.
constexpr const char* kDriverTextStarts[] = {
    "Unable to free statement: ",
    "The server version of this PostgreSQL is unknown",
    "This version of PostgreSQL is not supported",
    "Not subscribed to '",
    "Already subscribing to '",
    "server closed the connection unexpectedly",
    "no connection to the server",
    "could not send data to server",
    "could not receive data from server",
    "lost synchronization with server",
    "SSL SYSCALL error",
    "SSL error",
    "ERROR:  ",
    "FATAL:  ",
};

// libpq's notice processor and the function that sets one, as libpq-fe.h
// declares them (a connection is a PGconn*).
using NoticeProcessor = void (*)(void* argument, const char* message);
using SetNoticeProcessor = NoticeProcessor (*)(void* connection, NoticeProcessor processor,
                                               void* argument);

void IgnoreNotice(void*, const char*) {}

// PQsetNoticeProcessor of the libpq the PostgreSQL driver brought along; the
// program itself does not link libpq, and does not load it a second time.
SetNoticeProcessor FindSetNoticeProcessor() {
    void* libpq = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
    if (libpq == nullptr) {
        return nullptr;
    }
    void* symbol = ::dlsym(libpq, "PQsetNoticeProcessor");
    SetNoticeProcessor function = nullptr;
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

}  // namespace

bool IsDriverMessage(const QMessageLogContext& context, const QString& text) {
    // Qt 6.5 and later send them in categories of their own:
    // qt.sql.postgresql, qt.sql.sqlite, qt.sql.qsqldatabase, ...
    if (context.category != nullptr && std::strncmp(context.category, "qt.sql", 6) == 0 &&
        (context.category[6] == '\0' || context.category[6] == '.')) {
        return true;
    }
    // Most of them begin with the class that speaks: "QSqlDatabasePrivate::
    // removeDatabase: ...", "QSqlQuery::exec: ...", "QPSQLDriver::
    // rollbackTransaction: ...", "QPSQLResult::data: ...".
    static const QRegularExpression speaker(
        QStringLiteral("^(QSql|QPSQL|QSQLite)[A-Za-z]*(::[A-Za-z_]+)?: "));
    if (speaker.match(text).hasMatch()) {
        return true;
    }
    for (const char* start : kDriverTextStarts) {
        if (text.startsWith(QLatin1String(start))) {
            return true;
        }
    }
    return false;
}

void KeepDriverMessagesQuiet() {
    static std::mutex installing;
    const std::lock_guard lock(installing);
    const QtMessageHandler before = qInstallMessageHandler(&DropDriverMessages);
    if (before != &DropDriverMessages) {
        previous.store(before);
    }
}

bool KeepServerNoticesQuiet(const QVariant& driverHandle) {
    // Qt 6 names the type after libpq's struct behind the typedef PGconn.
    const char* type = driverHandle.typeName();
    if (!driverHandle.isValid() ||
        (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0)) {
        return false;
    }
    void* connection = *static_cast<void* const*>(driverHandle.constData());
    static const SetNoticeProcessor setNoticeProcessor = FindSetNoticeProcessor();
    if (connection == nullptr || setNoticeProcessor == nullptr) {
        return false;
    }
    setNoticeProcessor(connection, &IgnoreNotice, nullptr);
    return true;
}

}  // namespace orventa
