#pragma once

#include <QStringList>

namespace orventa {

// The window program's command line: files to import at start, or one of
// the options that print something and end the program before any window
// (or display) is needed.
struct AppArguments {
    enum class Action { Run, Print, ShowPaths, UsageError };
    Action action = Action::Run;
    QStringList files;
    // Print: the text for standard output; UsageError: for standard error.
    QString text;
    // --connect: tick "TCP client" at start.
    bool connect = false;
};

// Reads the arguments after the program's name. "--" makes every further
// argument a file, even one that begins with "-".
AppArguments ParseAppArguments(const QStringList& arguments);

// What --paths prints: the conf.ini this user's start reads, the screenshot
// folder, the daily log's folder and its fallback, and the image converter.
QString PathsReport(const QString& programFolder);

}  // namespace orventa
