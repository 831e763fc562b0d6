/*
 * Turns the window program's command line into an action with its files or text, and builds the
 * report behind --paths. Parsing touches neither settings nor display, so its result can be acted
 * on before an application object exists. The report goes through the same startup routine as the
 * real window, with an in-memory window in its place, and so shows the settings as they stand
 * after the startup checks.
 */
#include "app/app_options.h"

#include <QFileInfo>

#include "app/window_startup.h"
#include "archive/archive_target.h"
#include "config/program_info.h"
#include "config/settings.h"
#include "config/startup.h"
#include "decoding/in_memory_main_window.h"
#include "sources/live_log.h"
#include "ui/screenshot.h"

namespace orventa {

namespace {

const QString kProgram = QStringLiteral("orventa-telemetry");

QString HelpText() {
    return QStringLiteral(
        "Usage: orventa-telemetry [OPTION]... [FILE]...\n"
        "Shows the telemetry of the ORVENTA beacon: frames from KISS log files (.kss),\n"
        "SatNOGS exports (.csv) and a live KISS TCP server, decoded into 101 channels,\n"
        "one record at a time, with a chart of the chosen channel over all records.\n"
        "FILEs are imported at start, together, in the order of their names: a .csv\n"
        "file as a SatNOGS export, any other file as a KISS log.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Show this help and exit.\n"
        "  --version      Show the version and the build date and exit.\n"
        "  --paths        Show the conf.ini, folders and image converter this start\n"
        "                 would use, and exit.\n"
        "  --connect      Tick \"TCP client\" at start: connect to the KISS server of\n"
        "                 conf.ini at once, as a station that starts with the session.\n"
        "  --             Take every further argument as a FILE.\n"
        "\n"
        "Settings come from the first conf.ini found in the program's folder, in\n"
        "~/.config/orventa-telemetry/ and in /etc/xdg/orventa-telemetry/. The status line\n"
        "says at start which one was read.\n"
        "\n"
        "Without a window: orventa-decode (see orventa-decode --help).\n");
}

}  // namespace

// One pass from left to right, and the first option that ends the program decides: "--version
// --bogus" prints the version, while "--bogus --version" is a usage error. Such a return builds a
// new result, so files and --connect gathered before it are dropped.
AppArguments ParseAppArguments(const QStringList& arguments) {
    AppArguments result;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // A lone "-" counts as a file name. Once "--" was seen this test catches everything, so
        // "-- -x.kss --" gives the two files "-x.kss" and "--".
        if (optionsEnded || !argument.startsWith(u'-') || argument == u'-') {
            result.files << argument;
        } else if (argument == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help")) {
            return {AppArguments::Action::Print, {}, HelpText()};
        } else if (argument == QStringLiteral("--version")) {
            return {AppArguments::Action::Print, {}, VersionText(kProgram)};
        } else if (argument == QStringLiteral("--connect")) {
            result.connect = true;
        } else if (argument == QStringLiteral("--paths")) {
            // The text stays empty because the report needs the program's folder, which main asks
            // for only after creating a QCoreApplication.
            return {AppArguments::Action::ShowPaths, {}, {}};
        } else {
            return {AppArguments::Action::UsageError,
                    {},
                    kProgram + QStringLiteral(": unknown option ") + argument +
                        QStringLiteral("\n(a file whose name begins with \"-\" goes after "
                                       "\"--\"; see orventa-telemetry --help)\n")};
        }
    }
    return result;
}

QString PathsReport(const QString& programFolder) {
    const StartupPlaces places = UserStartupPlaces(programFolder);
    Settings settings;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    // Fills settings as well as the returned services, so it must run before ImageFolder is read
    // below.
    const WindowServices services =
        RunWindowStartup(places, settings, window, DefaultArchivePath());
    const QString config = FindConfigFile(places);
    const QString converter = FindConverter(programFolder);
    const QString defaultFolder = DefaultOutputFolder(programFolder, UserLogFolder());
    // The default folder is reported only if it can be written to; a folder that does not exist
    // counts as not writable and gives way to the user's log folder.
    const QString logFolder = QFileInfo(defaultFolder).isWritable() ? defaultFolder : UserLogFolder();
    // All five values go into one arg() call, which substitutes them in a single pass: a path that
    // itself contains "%2" is printed as it is.
    return QStringLiteral("conf.ini: %1\nscreenshots: %2\ndaily log: %3\nimage converter: %4\n"
                          "archive: %5\n")
        .arg(config.isEmpty() ? QStringLiteral("none found") : config, settings.ImageFolder,
             logFolder, converter.isEmpty() ? QStringLiteral("not found") : converter,
             services.archive ? services.archive->Describe() : QStringLiteral("off"));
}

}  // namespace orventa
