/*
 * Turns a station's conf.ini into the options of a live run. The text is read into Settings, then
 * the server, log limit, forwarding, archive and same-beacon values are checked, and their
 * problems gathered in one list. Any entry in that list ends in nullopt, which the caller turns
 * into exit status 2. Otherwise a copy of the given options is filled in, summed up on standard
 * error and returned for RunLiveMode.
 */
#include "service_mode.h"

#include <QFile>
#include <QStringList>

#include "archive/archive_target.h"
#include "config/conf_ini.h"
#include "config/settings.h"
#include "console.h"
#include "decoding/in_memory_main_window.h"
#include "forwarding/sids_station.h"

namespace orventa {

namespace {

// The problem conf.ini reading gives for a key, without what the window
// makes of it ("; the limit stays 256 MB"): the logger does not start.
QString WithoutFallback(const QString& problem) {
    return problem.section(QStringLiteral("; "), 0, 0);
}

}  // namespace

std::optional<CliOptions> ServiceOptions(const CliOptions& options) {
    const QString& path = options.configFile;
    if (path.isEmpty()) {
        PrintError(
            QStringLiteral("--service needs a conf.ini that names the KISS server "
                           "(TCP_SERVER and TCP_PORT), and none was found (see --config)"));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    Settings settings;
    // ApplyConfigText shows the server address on a window as it reads, so it is given one in
    // memory.
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    ApplyConfigText(file.readAll(), settings, window);

    // Every key the logger goes by is checked, and all that is wrong is
    // said at once: a service should not start on half of its settings.
    QStringList problems;
    // At most one server problem is listed. An invalid port such as 70000 fills ServerProblem,
    // while an absent TCP_PORT line leaves both that text and the port empty, hence the third
    // case.
    if (settings.RemoteHost.trimmed().isEmpty()) {
        problems << QStringLiteral("TCP_SERVER names no KISS server");
    } else if (!settings.ServerProblem.isEmpty()) {
        problems << settings.ServerProblem;
    } else if (!settings.RemotePort) {
        problems << QStringLiteral("TCP_PORT is missing");
    }
    // A limit given on the command line replaces this key, so a bad value here does not stop the
    // start.
    if (!settings.LogLimitProblem.isEmpty() && !options.logLimitGiven) {
        problems << WithoutFallback(settings.LogLimitProblem);
    }
    const SidsStationResult sids = ParseSidsKeys(settings.SidsKeyTexts);
    problems << sids.problems;
    std::optional<ArchiveTarget> archive;
    // With --db the ARCHIVE key is not parsed at all, so neither its value nor a mistake in it
    // counts.
    if (options.database.isEmpty()) {
        const ArchiveSetting setting =
            ParseArchiveSetting(settings.ArchiveText, DefaultArchivePath());
        if (!setting.problem.isEmpty()) {
            problems << setting.problem;
        }
        archive = setting.target;
    }
    const SameBeaconSetting sameBeacon = ParseSameBeaconSetting(settings.SameBeaconText);
    if (!sameBeacon.problem.isEmpty()) {
        problems << sameBeacon.problem;
    }
    if (!problems.isEmpty()) {
        for (const QString& problem : problems) {
            PrintError(path + QStringLiteral(": ") + problem);
        }
        PrintError(QStringLiteral("the station's logger does not start until %1 names the KISS "
                                  "server (TCP_SERVER and TCP_PORT) and its keys are valid")
                       .arg(path));
        return std::nullopt;
    }

    // Starts from the given options, so those that conf.ini does not set, such as the duration or
    // the CSV output, carry over.
    CliOptions live = options;
    live.liveHost = settings.RemoteHost;
    // The port is present here: without one, the server checks above have added a problem and the
    // function has returned.
    live.livePort = *settings.RemotePort;
    live.forward = sids.station.has_value();
    live.archive = !options.database.isEmpty() || archive.has_value();
    if (!options.logLimitGiven) {
        live.logLimitMegabytes = settings.LogLimitMegabytes;
    }
    // Unlike the log limit, this takes the value from conf.ini whatever the given options held.
    live.sameBeaconSeconds = sameBeacon.seconds;

    const QString archived = !options.database.isEmpty()
                                 ? QStringLiteral("archived into %1 (--db)").arg(options.database)
                             : archive ? QStringLiteral("archived into %1").arg(archive->Describe())
                                       : QStringLiteral("not archived (ARCHIVE=off)");
    QStringList servers;
    if (sids.station) {
        for (const QUrl& url : sids.station->Urls()) {
            // toDisplayString leaves out a password held in the URL, which keeps it off standard
            // error.
            servers << url.toDisplayString();
        }
    }
    const QString shared = sids.station ? QStringLiteral("shared with %1").arg(servers.join(u' '))
                                        : QStringLiteral("not shared (no SIDS_* keys)");
    PrintError(QStringLiteral("the station's logger, set up by %1: frames %2, %3")
                   .arg(path, archived, shared));
    return live;
}

}  // namespace orventa
