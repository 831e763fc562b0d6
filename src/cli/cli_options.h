#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

namespace orventa {

// What orventa-decode was asked to do.
struct CliOptions {
    QStringList files;
    bool display = false;          // grid texts instead of stored values
    std::optional<int> tlmRecord;  // write the TLM report of this record
    QString output;                // the TLM report, or the CSV (--live: appended); "-": standard output
    QString liveHost;              // live mode: server to connect to
    quint16 livePort = 0;
    QString logDir;                  // live mode: folder of the daily logs
    qint64 logLimitMegabytes = 256;  // live mode: largest day's log; 0 for none
    bool logLimitGiven = false;      // --log-limit-mb was given
    std::optional<double> duration;  // live mode: seconds to run
    bool forward = false;            // share the frames over SiDS
    bool retryRejected = false;      // --forward: send the rejected frames again
    QString configFile;              // conf.ini with the SIDS_* keys and ARCHIVE
    bool archive = false;            // put the frames of the FILEs (or of --live) into the archive
    QString rangeFrom;               // archive range: first millisecond ("YYYY-MM-DD HH:MM:SS.mmm")
    QString rangeTo;                 // archive range: last millisecond; both empty for no range
    QString database;                // the archive (--db); empty for conf.ini's or the default
    QString station;                 // the station of archived files' frames (--station)
    bool service = false;            // --service: live mode as conf.ini sets it up
    std::optional<double> sameBeaconSeconds;  // --service: SAME_BEACON_SECONDS of conf.ini

    // Whether orventa-decode-archive serves these options.
    bool UsesArchive() const { return (archive && liveHost.isEmpty()) || !rangeFrom.isEmpty(); }
};

struct CliUsage {
    int exitCode;  // 0 for --help and --version
    QString text;  // for standard output (help) or standard error
};

// Parses the arguments (the program name first).
std::variant<CliOptions, CliUsage> ParseCliOptions(const QStringList& arguments);

// Parses the program's own arguments; for --help or a usage error it prints
// the text (help on standard output, errors on standard error) and gives the
// exit status instead.
std::variant<CliOptions, int> ParseProgramArguments();

// The start every orventa-decode program shares: its application object,
// named "orventa-decode" in all of them, and its arguments parsed; then run
// with the options. Returns run's exit status, or that of --help, --version
// or a usage error.
int RunProgram(int argc, char* argv[], const std::function<int(const CliOptions&)>& run);

}  // namespace orventa
