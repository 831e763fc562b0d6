/*
 * Turns the command line into a CliOptions, or into a text and an exit code when there is nothing
 * to run. The options are declared first, then their combinations are checked mode by mode, so
 * that an option the chosen mode would ignore is refused with a message instead of being dropped.
 * Archive runs on files or a time range leave the checks early; live, service, forwarding and
 * plain decoding share the rest. RunProgram wraps this for a main function: it creates the Qt
 * application, parses, and calls the given function only with options that passed.
 */
#include "cli_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <optional>
#include <utility>

#include "archive/archive_time.h"
#include "config/program_info.h"
#include "console.h"

namespace orventa {

namespace {

// The exit code for a command line that cannot be used, apart from the 1 that RunArchiveMode
// returns for a run that failed.
constexpr int kExitUsage = 2;
// A hundred years, more than any run needs.
constexpr qlonglong kLargestLogLimitMegabytes = 1024 * 1024;  // a terabyte
// With years of 365.25 days this is 3155760000 seconds, the number the --duration message prints
// in full.
constexpr double kLongestDurationSeconds = 100 * 365.25 * 24 * 3600;

// Takes the option list from the parser and adds the output format and the examples, which the
// parser knows nothing of.
QString HelpText(const QCommandLineParser& parser) {
    // The usage line names the program as it is installed, not by the path
    // it was started with.
    QString text = parser.helpText();
    // Replaces the text up to the first line break and keeps the break itself, so the rest of the
    // parser's help stays as it is.
    text.replace(0, text.indexOf(u'\n'),
                 QStringLiteral("Usage: orventa-decode [options] FILE..."));
    return text +
           QStringLiteral(
               "\nOutput: a header row, then one row per counted record: the record number, its\n"
               "reception time and the 101 channels in channel order.\n"
               "\nExamples:\n"
               "  orventa-decode 2021-02-03_orventa.kss 2021-02-04_orventa.kss > beacons.csv\n"
               "  orventa-decode pass.csv > beacons.csv\n"
               "  orventa-decode --tlm 5 2021-02-03_orventa.kss\n"
               "  orventa-decode --live localhost:8001 --log-dir ~/orventa-logs\n"
               "  orventa-decode --live localhost:8001 --forward > live.csv\n"
               "  orventa-decode --live localhost:8001 --output live.csv\n"
               "  orventa-decode --service --output ~/orventa-logs/live.csv\n"
               "  orventa-decode --forward 2021-02-03_orventa.kss\n"
               "  orventa-decode --archive 2021-02-03_orventa.kss pass.csv\n"
               "  orventa-decode --from 2021-02-03 --to \"2021-02-04 12:00\" > beacons.csv\n");
}

// Builds the answer to a wrong command line: the error on its own line, then the whole help text,
// with the usage exit code. The checks below return it directly, so the first mistake found is the
// only one named.
CliUsage Usage(const QCommandLineParser& parser, const QString& error) {
    return {kExitUsage, QStringLiteral("orventa-decode: ") + error + u'\n' + HelpText(parser)};
}

// The server of --live: "HOST:PORT", or "[ADDRESS]:PORT" for an IPv6
// address, whose own colons would hide the port otherwise. Nothing for any
// other text, a bare IPv6 address among them.
std::optional<std::pair<QString, quint16>> LiveServer(const QString& address) {
    // The last colon separates the port, because an IPv6 address has colons of its own: [::1]:8001
    // splits at index 5 into [::1] and 8001.
    const qsizetype colon = address.lastIndexOf(u':');
    // -1 means there is no colon, 0 that there is no host in front of it.
    if (colon <= 0) {
        return std::nullopt;
    }
    QString host = address.left(colon);
    if (host.startsWith(u'[')) {
        // Three characters are the least that can hold something between two brackets, so [] is
        // refused.
        if (host.size() < 3 || !host.endsWith(u']')) {
            return std::nullopt;
        }
        host = host.mid(1, host.size() - 2);
        // A bracket left inside means the pair just removed was not the only one, as in
        // [[::1]]:8001.
        if (host.contains(u'[') || host.contains(u']')) {
            return std::nullopt;
        }
    } else if (host.contains(u':') || host.contains(u']')) {
        // Without brackets, ::1:8001 could be an address with a port or an address alone, so a
        // host with a colon is refused rather than guessed at. A closing bracket without its
        // opening one is refused too.
        return std::nullopt;
    }
    bool ok = false;
    // Read as a wider number and checked before it is narrowed to 16 bits; otherwise 65536 would
    // turn into port 0. An empty port, as in localhost:, fails the conversion.
    const uint port = address.mid(colon + 1).toUInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return std::pair{host, static_cast<quint16>(port)};
}

// The first of the options only live mode reads that was given, for a
// mode that would ignore them.
QString FirstLiveOnlyOption(const QCommandLineParser& parser) {
    // If several were given, the first in this list is named, whatever their order on the command
    // line.
    for (const char* name : {"log-dir", "log-limit-mb", "duration"}) {
        if (parser.isSet(QString::fromLatin1(name))) {
            return QStringLiteral("--") + QString::fromLatin1(name);
        }
    }
    // An empty text means that none was given, which is what the callers test for.
    return {};
}

// The mode is a phrase that completes the sentence, beginning with when: --duration does nothing
// when files are decoded; it goes with --live.
CliUsage LiveOnly(const QCommandLineParser& parser, const QString& option, const QString& mode) {
    return Usage(parser,
                 QStringLiteral("%1 does nothing %2; it goes with --live").arg(option, mode));
}

}  // namespace

// The order of the checks matters: later ones rely on what earlier ones have ruled out, and on the
// early return of the archive modes. A new option needs a place in the checks of the modes that do
// not read it, or they will silently ignore it.
std::variant<CliOptions, CliUsage> ParseCliOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Decodes the ORVENTA beacons of KISS log files (.kss) and SatNOGS exports (.csv)\n"
        "into CSV on standard output. Several files are read in ascending order of their\n"
        "paths (letter case ignored) into one record store. Input files are never changed."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and the build date and exit."));
    const QCommandLineOption display(
        QStringLiteral("display"),
        QStringLiteral("Write the texts the window shows (names, whole numbers, two decimals "
                       "in the user's locale) instead of the stored values."));
    const QCommandLineOption tlm(
        QStringLiteral("tlm"),
        QStringLiteral("Write the TLM report of record N instead of CSV, beside the last input "
                       "file (its extension replaced by .tlm) unless --output is given."),
        QStringLiteral("N"));
    const QCommandLineOption output(
        QStringLiteral("output"),
        QStringLiteral("With --tlm: path of the TLM report; - writes it to standard output. "
                       "Needed when a FILE is -. With --live or --service: the file the CSV "
                       "rows are appended to, each as it is received; it is created (with its "
                       "folder) when missing and gets the header row only when it is new or "
                       "empty. Otherwise: the file the CSV of the FILEs goes to instead of "
                       "standard output, replaced only once all of it is written. -: standard "
                       "output."),
        QStringLiteral("PATH"));
    const QCommandLineOption live(
        QStringLiteral("live"),
        QStringLiteral("Receive KISS frames from a TCP server, log them to the daily KISS log "
                       "and print a CSV row per counted record; reconnects when the connection "
                       "drops. An IPv6 address goes in brackets: [::1]:8001."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption service(
        QStringLiteral("service"),
        QStringLiteral("Run as the station's logger: live from TCP_SERVER:TCP_PORT of conf.ini "
                       "(see --config), archived unless ARCHIVE=off, shared when the SIDS_* "
                       "keys are set, with its LOG_LIMIT_MB and SAME_BEACON_SECONDS. Refused "
                       "when conf.ini names no server or holds a key that is not valid. Goes "
                       "with --log-dir, --log-limit-mb, --duration, --output and --db."));
    const QCommandLineOption logDir(
        QStringLiteral("log-dir"),
        QStringLiteral("Folder of the daily KISS logs (live mode), created when missing. "
                       "Default: ~/.local/share/orventa-telemetry for the installed program, "
                       "else the program's folder. When the folder cannot be written, the "
                       "logs go to ~/.local/share/orventa-telemetry."),
        QStringLiteral("DIR"));
    const QCommandLineOption duration(
        QStringLiteral("duration"),
        QStringLiteral("End live mode after this many seconds (up to 100 years)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption logLimit(
        QStringLiteral("log-limit-mb"),
        QStringLiteral("Largest size of a day's KISS log in MB (live mode); frames beyond it "
                       "are decoded but not logged. 0: no limit. Default: 256."),
        QStringLiteral("MB"));
    const QCommandLineOption forward(
        QStringLiteral("forward"),
        QStringLiteral("Share the frames with the SiDS server of conf.ini (SIDS_* keys): with "
                       "--live as they arrive, else the frames of the FILEs with their "
                       "recorded times; ends when all are delivered or safely queued. A frame "
                       "already forwarded is never sent again."));
    const QCommandLineOption retryRejected(
        QStringLiteral("retry-rejected"),
        QStringLiteral("With --forward: send again the frames a server rejected, and those set "
                       "aside when the outbox was found damaged (FILEs may be left out then)."));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("The conf.ini to take the SIDS_* keys and ARCHIVE from. Default: the one the "
                       "window reads (beside the program, ~/.config/orventa-telemetry/, "
                       "/etc/xdg/orventa-telemetry/)."),
        QStringLiteral("FILE"));
    const QCommandLineOption archive(
        QStringLiteral("archive"),
        QStringLiteral("Put the frames of the FILEs (with --live: the frames as they arrive) "
                       "into the telemetry archive (see --db), each frame once: a frame already "
                       "archived with the same reception time is skipped (a SatNOGS export's "
                       "time, to the second, stands for all of its second). Says how many "
                       "frames were read and how many were new. While the archive cannot take "
                       "live frames they wait in ~/.local/share/orventa-telemetry/archive-queue."));
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("Write the CSV of the archived beacons received from this time on (UTC, "
                       "YYYY-MM-DD[ HH:MM[:SS[.mmm]]]). Default: the first."),
        QStringLiteral("TIME"));
    const QCommandLineOption to(
        QStringLiteral("to"),
        QStringLiteral("Write the CSV of the archived beacons received up to this time, all of "
                       "it included (a day up to its end). Default: the last."),
        QStringLiteral("TIME"));
    const QCommandLineOption db(
        QStringLiteral("db"),
        QStringLiteral("The telemetry archive: an SQLite file, created when missing, or a "
                       "PostgreSQL database as postgresql://USER@HOST[:PORT]/DATABASE (the "
                       "password from ~/.pgpass or PGPASSWORD). Default: ARCHIVE of conf.ini "
                       "(see --config), else ~/.local/share/orventa-telemetry/archive.sqlite."),
        QStringLiteral("FILE|URL"));
    const QCommandLineOption station(
        QStringLiteral("station"),
        QStringLiteral("With --archive FILE...: the station that received the frames of the "
                       "files (a SatNOGS export of another station's passes, say), kept with "
                       "each reception. Default: unknown."),
        QStringLiteral("NAME"));
    parser.addOptions({help, version, display, tlm, output, live, service, logDir, logLimit,
                       duration, forward, retryRejected, config, archive, from, to, db, station});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("KISS log files (.kss) or SatNOGS exports (.csv); "
                                                "- reads a KISS log from standard input."),
                                 QStringLiteral("FILE..."));

    // parse() only reports an unknown option or a missing value, where process() would print a
    // message and end the program itself. That keeps this function free of output and leaves the
    // exit to the caller.
    if (!parser.parse(arguments)) {
        return Usage(parser, parser.errorText());
    }
    // Help and version come before the checks of combinations, so they work beside options that do
    // not fit together. An unknown option still wins over them, as parsing has failed by then.
    if (parser.isSet(help)) {
        return CliUsage{0, HelpText(parser)};
    }
    if (parser.isSet(version)) {
        return CliUsage{0, VersionText(QStringLiteral("orventa-decode"))};
    }
    CliOptions options;
    options.files = parser.positionalArguments();
    options.display = parser.isSet(display);
    if (parser.isSet(tlm)) {
        bool ok = false;
        const int record = parser.value(tlm).toInt(&ok);
        // Text that is no whole number, 0 and negative numbers are refused alike, so 1 is the
        // smallest record number that gets through.
        if (!ok || record < 1) {
            return Usage(parser, QStringLiteral("--tlm needs a record number from 1 on"));
        }
        options.tlmRecord = record;
    }
    options.output = parser.value(output);
    options.forward = parser.isSet(forward);
    options.retryRejected = parser.isSet(retryRejected);
    // Live forwarding is left out here: the retry belongs to a run of --forward that ends by
    // itself.
    if (options.retryRejected && (!options.forward || parser.isSet(live))) {
        return Usage(parser, QStringLiteral("--retry-rejected goes with --forward, without --live"));
    }
    options.configFile = parser.value(config);
    if (options.forward && (options.display || options.tlmRecord)) {
        return Usage(parser, QStringLiteral("--forward takes no --display and no --tlm"));
    }
    options.archive = parser.isSet(archive);
    options.database = parser.value(db);
    options.station = parser.value(station).trimmed();
    // Asks whether the option was given rather than whether its text is empty, so a blank name in
    // the wrong mode is refused as well. With --archive FILE... a blank name is trimmed to an
    // empty one and accepted.
    if (parser.isSet(station) && (!options.archive || parser.isSet(live))) {
        return Usage(parser, QStringLiteral("--station goes with --archive FILE..."));
    }
    const bool range = parser.isSet(from) || parser.isSet(to);
    if (range) {
        // A side left open gets a bare year as its bound, so a range has both bounds from here on:
        // --from 2021-02-03 alone runs from what RangeStart makes of that day to 9999. The order
        // of the two is not checked; a start after the end matches no row in the archive's BETWEEN
        // and gives a CSV with the header alone.
        const auto first = parser.isSet(from) ? RangeStart(parser.value(from))
                                              : std::optional<QString>(QStringLiteral("0000"));
        const auto last = parser.isSet(to) ? RangeEnd(parser.value(to))
                                           : std::optional<QString>(QStringLiteral("9999"));
        if (!first || !last) {
            return Usage(parser, QStringLiteral("--from and --to need a UTC time "
                                                "YYYY-MM-DD[ HH:MM[:SS[.mmm]]]"));
        }
        options.rangeFrom = *first;
        options.rangeTo = *last;
    }
    options.service = parser.isSet(service);
    // --retry-rejected and --station need no mention: without --forward and --archive they have
    // been refused above. The options for logs, duration, output and database pass, as they go
    // with the service.
    if (options.service && (parser.isSet(live) || !options.files.isEmpty() || options.forward ||
                            options.archive || range || options.display || options.tlmRecord)) {
        return Usage(parser, QStringLiteral("--service takes the server, forwarding and archive "
                                            "from conf.ini: no --live, --forward, --archive, "
                                            "--from, --to, --display, --tlm and no files"));
    }
    // Besides the TLM report, --output takes the CSV of files and of live
    // mode; the modes that write no CSV have nothing for it.
    if (!options.output.isEmpty() && !options.tlmRecord && !parser.isSet(live) &&
        !options.service && (options.forward || options.archive || range)) {
        return Usage(parser, QStringLiteral("--output goes with --tlm, --live, --service or files "
                                            "to decode into CSV"));
    }
    // Together with --live, --archive means storing frames as they arrive. Such a run is a live
    // one, so it skips the block for archive runs below and goes through the live checks instead.
    const bool liveArchive = options.archive && parser.isSet(live);
    if (liveArchive && (range || options.display || options.tlmRecord)) {
        return Usage(parser, QStringLiteral("--live --archive takes no --from, --to, --display "
                                            "and no --tlm"));
    }
    // Covers importing files, writing a range, or both in one run. It ends with its own return, so
    // the checks after it see --archive only together with --live, and no range at all.
    if ((options.archive || range) && !liveArchive) {
        // --live can only meet a range here, since --live with --archive has been sorted out
        // above.
        if (parser.isSet(live) || options.forward || options.display || options.tlmRecord) {
            return Usage(parser, QStringLiteral("--archive, --from and --to take no --live, "
                                                "--forward, --display and no --tlm"));
        }
        if (options.archive && options.files.isEmpty()) {
            return Usage(parser, QStringLiteral("--archive needs the files to archive"));
        }
        // Files next to a range make sense only when --archive imports them first; alone, --from
        // and --to would leave them unread.
        if (!options.archive && !options.files.isEmpty()) {
            return Usage(parser, QStringLiteral("--from and --to read the archive, not files "
                                                "(--archive puts files into it)"));
        }
        if (const QString idle = FirstLiveOnlyOption(parser); !idle.isEmpty()) {
            return LiveOnly(parser, idle,
                            options.archive ? QStringLiteral("when --archive reads files")
                                            : QStringLiteral("when --from and --to read the "
                                                             "archive"));
        }
        // --config and --db are valid in these modes and have been stored already. The log options
        // and --duration need no reading, as they were refused just above.
        return options;
    }
    // Archive runs on files or a range have returned by now, so this catches --db with plain
    // decoding, with --forward, and with --live that does not archive.
    if (!options.database.isEmpty() && !options.archive && !options.service) {
        return Usage(parser, QStringLiteral("--db goes with --archive, --from or --to"));
    }
    if (parser.isSet(live)) {
        // Host and port are stored only once the whole text has been accepted, so a live run has
        // both.
        const auto server = LiveServer(parser.value(live));
        if (!server) {
            return Usage(parser, QStringLiteral("--live needs HOST:PORT, e.g. localhost:8001, "
                                                "or [ADDRESS]:PORT for an IPv6 address, e.g. "
                                                "[::1]:8001"));
        }
        options.liveHost = server->first;
        options.livePort = server->second;
        if (!options.files.isEmpty() || options.tlmRecord) {
            return Usage(parser, QStringLiteral("--live takes no files and no --tlm"));
        }
        if (options.display) {
            return Usage(parser, QStringLiteral("--display does nothing with --live, which "
                                                "writes the stored values; it goes with files"));
        }
    } else if (!options.service) {
        // --retry-rejected may come without files, because the frames it sends again are those put
        // aside by earlier runs.
        if (options.files.isEmpty() && !options.retryRejected) {
            return Usage(parser, QStringLiteral("no file given"));
        }
        // The service reads these options as live mode does, which is why this check stands in the
        // branch that leaves both out.
        if (const QString idle = FirstLiveOnlyOption(parser); !idle.isEmpty()) {
            return LiveOnly(parser, idle,
                            options.forward ? QStringLiteral("when --forward reads files")
                                            : QStringLiteral("when files are decoded"));
        }
    }
    // Plain decoding, and live mode that neither forwards nor archives, take nothing from the
    // conf.ini, so naming one there is refused.
    if (parser.isSet(config) && !options.forward && !options.archive && !options.service) {
        return Usage(parser, QStringLiteral("--config does nothing without --forward or "
                                            "--archive, which take their keys from it"));
    }
    // The report normally goes beside the last input file, and standard input has no folder or
    // name to derive that path from. The check applies wherever the - stands among the files, not
    // only when it comes last.
    if (options.tlmRecord && options.output.isEmpty() && options.files.contains(QStringLiteral("-"))) {
        return Usage(parser, QStringLiteral("--tlm with standard input (-) needs --output PATH "
                                            "for the report, or --output - to write it to "
                                            "standard output"));
    }
    // Empty when the option was not given. From here on a log option or --duration can only have
    // come with --live or --service, since the other modes have refused them.
    options.logDir = parser.value(logDir);
    if (parser.isSet(logLimit)) {
        bool ok = false;
        const qlonglong megabytes = parser.value(logLimit).toLongLong(&ok);
        // 0 is allowed and stands for no limit. The upper bound of 1048576 MB keeps the limit
        // small enough to be counted in bytes in 64 bits without overflowing.
        if (!ok || megabytes < 0 || megabytes > kLargestLogLimitMegabytes) {
            return Usage(parser, QStringLiteral("--log-limit-mb needs a number of MB from 0 to %1")
                                     .arg(kLargestLogLimitMegabytes));
        }
        options.logLimitMegabytes = megabytes;
        // Kept apart from the number, so that a limit given on the command line can be told from
        // the default even when the two are equal.
        options.logLimitGiven = true;
    }
    if (parser.isSet(duration)) {
        bool ok = false;
        const double seconds = parser.value(duration).toDouble(&ok);
        // The accepted range is written out and then negated because a comparison with NaN is
        // false: the text nan converts without an error, but fails here. Testing for seconds <= 0
        // or too many instead would let it through. Infinity fails at the upper bound.
        if (!ok || !(seconds > 0 && seconds <= kLongestDurationSeconds)) {
            return Usage(parser,
                         QStringLiteral("--duration needs a number of seconds above 0 and up to "
                                        "%1 (100 years)")
                             .arg(kLongestDurationSeconds, 0, 'f', 0));
        }
        options.duration = seconds;
    }
    return options;
}

// Prints the text of a command line that leaves nothing to run and returns its exit code;
// otherwise passes the options on. It reads the arguments from the Qt application, which must
// therefore exist already.
std::variant<CliOptions, int> ParseProgramArguments() {
    auto parsed = ParseCliOptions(QCoreApplication::arguments());
    if (const auto* usage = std::get_if<CliUsage>(&parsed)) {
        // Help and version were asked for and go to standard output, where they can be piped; a
        // mistake goes to standard error, so that its message never ends up in a redirected CSV.
        Print(usage->exitCode == 0 ? stdout : stderr, usage->text);
        return usage->exitCode;
    }
    return std::get<CliOptions>(std::move(parsed));
}

// Returns the exit code for main: that of the usage text if parsing ended the matter, else
// whatever run returns.
int RunProgram(int argc, char* argv[], const std::function<int(const CliOptions&)>& run) {
    // Has to come before the parsing, which asks it for the arguments, and it lives until run has
    // returned, so run can use Qt's application-wide services.
    QCoreApplication app(argc, argv);
    // The name is fixed here rather than taken from the executable, so orventa-decode-archive,
    // which also starts through this function, goes by the same application name.
    QCoreApplication::setApplicationName(QStringLiteral("orventa-decode"));
    const auto parsed = ParseProgramArguments();
    if (const int* exitCode = std::get_if<int>(&parsed)) {
        return *exitCode;
    }
    return run(std::get<CliOptions>(parsed));
}

}  // namespace orventa
