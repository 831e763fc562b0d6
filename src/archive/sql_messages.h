#pragma once

// What the database drivers would print on their own. Qt's SQL drivers warn
// on standard error beside the program's messages ("Unable to free
// statement", "connection ... is still in use"), and libpq prints the
// server's notices there ("WARNING:  terminating connection due to
// immediate shutdown command"). The program says itself what went wrong
// with the archive (status line, standard error); these would only add
// noise, many lines of it during an outage of the server.

#include <QString>
#include <QtGlobal>

class QVariant;

namespace orventa {

// Installs a message handler that drops the Qt SQL drivers' own warnings and
// hands every other message on to the handler that was there before. A
// second call changes nothing. Programs that open the archive call it first
// thing in main().
void KeepDriverMessagesQuiet();

// Whether a message is one of the Qt SQL drivers' own: by its logging
// category (qt.sql.*) where Qt gives one, else by its text, since a release
// build of Qt names no source file.
bool IsDriverMessage(const QMessageLogContext& context, const QString& text);

// Drops the server's notices and warnings on a PostgreSQL connection
// instead of letting libpq print them on standard error; driverHandle is
// QSqlDriver::handle() of an open QPSQL connection. False when it is none,
// or when libpq cannot be reached.
bool KeepServerNoticesQuiet(const QVariant& driverHandle);

}  // namespace orventa
