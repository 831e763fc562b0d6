// The filter of the database drivers' own messages: which texts it drops,
// and that it hands every other message on to the handler before it.

#include "archive/sql_messages.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

#include "support/qt_printers.h"

namespace orventa {
namespace {

// The drivers' warnings as Qt 6.4 words them (copied from the library's
// texts), as Qt 6.5 and later send them (in a category of their own), and
// messages of others that must pass.
TEST(SqlMessagesTest, DriverMessagesAreKnownByCategoryOrText) {
    // The category may be null, which stands for a message sent without one. The driver field is
    // the verdict expected, true for a text the filter should drop.
    struct Case {
        const char* name;
        const char* category;
        QString text;
        bool driver;
    };
    // The false cases mark the edges of the match. "qt.sqlish" shares its first letters with
    // "qt.sql.postgresql" and still has to pass, so comparing a bare prefix would be too wide. A
    // text that names QSqlQuery::exec after "cannot write the archive: " passes too, because a
    // class name counts at the start of the text and not further in; otherwise the program's own
    // error reports, which quote the driver, would vanish.
    const Case cases[] = {
        {"connection still in use", "default",
         QStringLiteral("QSqlDatabasePrivate::removeDatabase: connection 'orventa-archive-3' is "
                        "still in use, all queries will cease to work."),
         true},
        {"duplicate connection name", "default",
         QStringLiteral("QSqlDatabasePrivate::addDatabase: duplicate connection name "
                        "'orventa-archive-0', old connection removed."),
         true},
        {"driver not loaded", "default", QStringLiteral("QSqlDatabase: QPSQL driver not loaded"),
         true},
        {"drivers available", "default",
         QStringLiteral("QSqlDatabase: available drivers: QSQLITE QPSQL"), true},
        {"query on a closed database", "default",
         QStringLiteral("QSqlQuery::exec: database not open"), true},
        {"value off the record", "default",
         QStringLiteral("QSqlQuery::value: not positioned on a valid record"), true},
        {"rollback without a connection", "default",
         QStringLiteral("QPSQLDriver::rollbackTransaction: Database not open"), true},
        {"results lost", "default",
         QStringLiteral("QPSQLDriver::getResult: Query results lost - probably discarded on "
                        "executing another SQL query."),
         true},
        {"column out of range", "default",
         QStringLiteral("QPSQLResult::data: column 3 out of range"), true},
        {"statement not freed", "default",
         QStringLiteral("Unable to free statement: no connection to the server\n"), true},
        {"server version unknown", "default",
         QStringLiteral("The server version of this PostgreSQL is unknown, falling back to the "
                        "client version."),
         true},
        {"libpq's error passed on", "default",
         QStringLiteral("server closed the connection unexpectedly\n\tThis probably means the "
                        "server terminated abnormally\n\tbefore or while processing the "
                        "request.\n"),
         true},
        {"SQLite notifications", "default", QStringLiteral("Not subscribed to 'frames'."), true},
        {"category of the PostgreSQL driver", "qt.sql.postgresql",
         QStringLiteral("Unable to free statement: no connection to the server\n."), true},
        {"category of QSqlDatabase", "qt.sql.qsqldatabase",
         QStringLiteral("QSqlDatabasePrivate::removeDatabase: connection 'x' is still in use, all "
                        "queries will cease to work."),
         true},
        {"quoted libpq text in the driver's category", "qt.sql.postgresql",
         QStringLiteral("\"could not receive data from server: Connection reset by peer\\n\""),
         true},
        {"no category at all", nullptr, QStringLiteral("QSqlQuery::prepare: database not open"),
         true},

        {"QObject's warning", "default",
         QStringLiteral("QObject::connect: No such signal Form1::gone()"), false},
        {"QSocketNotifier's warning", "default",
         QStringLiteral("QSocketNotifier: Can only be used with threads started with QThread"),
         false},
        {"another category", "qt.qpa.xcb", QStringLiteral("could not connect to display"), false},
        {"a category that only begins like Qt SQL's", "qt.sqlish", QStringLiteral("Unrelated text"),
         false},
        {"another file not freed", "default", QStringLiteral("Unable to open file /tmp/a.kss"),
         false},
        {"a Qt SQL class named later in the text", "default",
         QStringLiteral("cannot write the archive: QSqlQuery::exec: database not open"), false},
        {"the program's own text", nullptr,
         QStringLiteral("orventa-decode: cannot write the archive the PostgreSQL database "
                        "telemetry: server closed the connection unexpectedly"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // File, line and function stay empty, so the verdict can rest on nothing but the category
        // and the text. The context keeps the category's pointer without copying it, which holds
        // here because the categories are string literals.
        const QMessageLogContext context(nullptr, 0, nullptr, c.category);
        EXPECT_EQ(IsDriverMessage(context, c.text), c.driver);
    }
}

// What reached the handler before the filter.
QList<std::pair<QtMsgType, QString>>& Received() {
    // A Qt message handler is a plain function pointer and can capture nothing, so Receive and the
    // test share this list through a static.
    static QList<std::pair<QtMsgType, QString>> received;
    return received;
}

// Keeps the type and the text and leaves the context out, so the comparison below says nothing
// about categories.
void Receive(QtMsgType type, const QMessageLogContext&, const QString& text) {
    Received().append({type, text});
}

// Once installed (twice here), the filter drops the drivers' warnings and
// passes every other message, of every type, on to the handler that was
// there before, once each and in order.
TEST(SqlMessagesTest, FilterPassesTheRestToTheHandlerBefore) {
    // The list outlives a test run, so a repeated run in the same process would otherwise start
    // with the messages of the last one.
    Received().clear();
    // Receive has to be in place before the filter is installed, since the filter hands messages
    // on to the handler it finds at that moment. The handler of the test program is kept to be put
    // back at the end.
    const QtMessageHandler before = qInstallMessageHandler(&Receive);
    KeepDriverMessagesQuiet();
    // A second installation must not make the filter its own predecessor: a passed message would
    // then go round in circles or arrive twice instead of reaching Receive once.
    KeepDriverMessagesQuiet();

    qWarning(
        "QSqlDatabasePrivate::removeDatabase: connection 'orventa-archive-1' is still in "
        "use, all queries will cease to work.");
    qWarning("QObject::connect: No such signal Form1::gone()");
    // The handler sees the text after formatting, with the argument and its line break filled in.
    qWarning("Unable to free statement: %s", "no connection to the server\n");
    // Sent in the PostgreSQL driver's own category, to go through the filter as later Qt versions
    // send such messages.
    QMessageLogger(nullptr, 0, nullptr, "qt.sql.postgresql").warning("Unable to get result");
    // A driver's text at info level is dropped as well: the type of a message does not save it.
    qInfo("QPSQLDriver::beginTransaction: Database not open");
    qInfo("the window opens");
    qDebug("debug line");
    QMessageLogger(nullptr, 0, nullptr, "qt.network.ssl").warning("No certificates");
    qCritical("critical line");

    // Put back before the comparison, so that neither the filter nor Receive stays installed for
    // the tests that follow.
    qInstallMessageHandler(before);
    const QList<std::pair<QtMsgType, QString>> expected = {
        {QtWarningMsg, QStringLiteral("QObject::connect: No such signal Form1::gone()")},
        {QtInfoMsg, QStringLiteral("the window opens")},
        {QtDebugMsg, QStringLiteral("debug line")},
        {QtWarningMsg, QStringLiteral("No certificates")},
        {QtCriticalMsg, QStringLiteral("critical line")},
    };
    // Nine messages were sent and five are expected. Comparing whole lists checks the order and
    // the types too, and would show a message delivered twice.
    EXPECT_EQ(Received(), expected);
}

// A handle that is no PostgreSQL connection is left alone.
TEST(SqlMessagesTest, ServerNoticesNeedAPostgresqlConnection) {
    // Three handles that must be turned down: an invalid variant, a number, and a string that
    // merely spells the pointer type's name. What counts is the type the variant holds, not its
    // text.
    EXPECT_FALSE(KeepServerNoticesQuiet(QVariant()));
    EXPECT_FALSE(KeepServerNoticesQuiet(QVariant(42)));
    EXPECT_FALSE(KeepServerNoticesQuiet(QVariant(QStringLiteral("pg_conn*"))));
}

}  // namespace
}  // namespace orventa
