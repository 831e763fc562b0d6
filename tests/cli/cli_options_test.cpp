// The arguments of orventa-decode: which combinations it takes, and what
// it makes of the server address of --live.

#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace orventa {
namespace {

// The parser's help names the program through the application object.
void EnsureApplication() {
    // QCoreApplication keeps references to argc and argv for as long as it lives, so all three are
    // static and not locals of this call.
    static int argc = 1;
    static char name[] = "orventa-decode";
    static char* argv[] = {name, nullptr};
    // A process may have only one application object. If one exists already, it is used as it is.
    if (QCoreApplication::instance() == nullptr) {
        static QCoreApplication app(argc, argv);
    }
}

// Runs the parser as the program would: the program's name goes first, as in argv, and the
// arguments follow. The result holds either the options or, for a refusal, the usage text with its
// exit code.
std::variant<CliOptions, CliUsage> Parse(const std::vector<const char*>& args) {
    EnsureApplication();
    QStringList arguments{QStringLiteral("orventa-decode")};
    for (const char* arg : args) {
        arguments << QString::fromUtf8(arg);
    }
    return ParseCliOptions(arguments);
}

// Gives the arguments as one line to label a failing case, so {"--tlm", "1", "-"} reads "--tlm 1
// -".
std::string Joined(const std::vector<const char*>& args) {
    std::string text;
    for (const char* arg : args) {
        text += std::string(text.empty() ? "" : " ") + arg;
    }
    return text;
}

struct LiveCase {
    const char* address;
    const char* host;
    quint16 port;
};

TEST(CliOptions, LiveTakesHostAndPortWithIPv6AddressesInBrackets) {
    // The brackets only separate the address from the port and are not part of the host:
    // "[::1]:8001" gives "::1" and 8001. An IPv6 zone such as %eth0 stays with the address, and
    // brackets around an IPv4 address are accepted. Ports 1 and 65535 are the two ends of the
    // range.
    const LiveCase cases[] = {
        {"localhost:8001", "localhost", 8001},
        {"127.0.0.1:1", "127.0.0.1", 1},
        {"[::1]:8001", "::1", 8001},
        {"[2001:db8::2]:65535", "2001:db8::2", 65535},
        {"[fe80::1%eth0]:7000", "fe80::1%eth0", 7000},
        {"[127.0.0.1]:8001", "127.0.0.1", 8001},
    };
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.address);
        const auto parsed = Parse({"--live", c.address});
        const auto* options = std::get_if<CliOptions>(&parsed);
        // The message is evaluated only when the check fails, and then the variant does hold a
        // CliUsage, so std::get cannot throw.
        ASSERT_NE(options, nullptr) << std::get<CliUsage>(parsed).text.toStdString();
        EXPECT_EQ(options->liveHost.toStdString(), c.host);
        EXPECT_EQ(options->livePort, c.port);
    }
}

TEST(CliOptions, LiveRefusesAddressesWithoutAPortOfTheirOwn) {
    // "::1:8001" could be the address ::1 with a port or a complete address of its own, so it is
    // refused and not guessed at. Ports 0 and 65536 lie just outside the range; 65536 would wrap
    // round to 0 if it were cut to the 16 bits of the port.
    const char* const cases[] = {
        "::1:8001",          // bare IPv6: which colon starts the port?
        "2001:db8::2:8001",  //
        "[::1]",             // no port
        "[::1]8001",         // no colon before it
        "[::1:8001",         // bracket not closed
        "::1]:8001",         // nor opened
        "[]:8001",           // no address
        "[[::1]]:8001",
        "localhost",
        ":8001",
        "localhost:0",
        "localhost:65536",
        "localhost:port",
    };
    for (const char* address : cases) {
        SCOPED_TRACE(address);
        const auto parsed = Parse({"--live", address});
        const auto* usage = std::get_if<CliUsage>(&parsed);
        ASSERT_NE(usage, nullptr);
        EXPECT_EQ(usage->exitCode, 2);
        // Only the start is compared, since more text may follow the error line.
        EXPECT_TRUE(usage->text.startsWith(
            QStringLiteral("orventa-decode: --live needs HOST:PORT, e.g. localhost:8001, or "
                           "[ADDRESS]:PORT for an IPv6 address, e.g. [::1]:8001\n")))
            << usage->text.toStdString();
    }
}

// Shared by the cases where --service meets an option that picks a mode, or a file. The pieces
// form a single line, as the test compares the first line of the usage text as a whole.
constexpr char kServiceAlone[] =
    "--service takes the server, forwarding and archive from conf.ini: no --live, --forward, "
    "--archive, --from, --to, --display, --tlm and no files";
constexpr char kOutputWithoutCsv[] =
    "--output goes with --tlm, --live, --service or files to decode into CSV";

struct RefusedCase {
    std::vector<const char*> args;
    const char* error;  // the first line of the usage error, behind the program's name
};

// An option the chosen mode would ignore is an error, not silently dropped.
TEST(CliOptions, OptionsThatDoNothingInTheChosenModeAreUsageErrors) {
    // The error names the mode that makes the option useless, so each mode has cases of its own.
    // --display and --tlm still count as decoding files, and --from without --to already counts as
    // reading the archive. The place of an option does not matter: "a.kss --log-dir logs" is
    // refused like "--duration 10 a.kss". One "-" among named files is enough to require --output
    // with --tlm. --station with --service gets an error of its own and not the general one.
    const RefusedCase cases[] = {
        {{"--duration", "10", "a.kss"},
         "--duration does nothing when files are decoded; it goes with --live"},
        {{"a.kss", "--log-dir", "logs"},
         "--log-dir does nothing when files are decoded; it goes with --live"},
        {{"--log-limit-mb", "5", "a.kss"},
         "--log-limit-mb does nothing when files are decoded; it goes with --live"},
        {{"--display", "--duration", "10", "a.kss"},
         "--duration does nothing when files are decoded; it goes with --live"},
        {{"--tlm", "1", "--log-dir", "logs", "a.kss"},
         "--log-dir does nothing when files are decoded; it goes with --live"},
        {{"--forward", "--duration", "10", "a.kss"},
         "--duration does nothing when --forward reads files; it goes with --live"},
        {{"--forward", "--retry-rejected", "--log-dir", "logs"},
         "--log-dir does nothing when --forward reads files; it goes with --live"},
        {{"--archive", "--log-limit-mb", "5", "a.kss"},
         "--log-limit-mb does nothing when --archive reads files; it goes with --live"},
        {{"--from", "2021-02-03", "--duration", "10"},
         "--duration does nothing when --from and --to read the archive; it goes with --live"},
        {{"--live", "localhost:8001", "--display"},
         "--display does nothing with --live, which writes the stored values; it goes with "
         "files"},
        {{"--config", "conf.ini", "a.kss"},
         "--config does nothing without --forward or --archive, which take their keys from it"},
        {{"--live", "localhost:8001", "--config", "conf.ini"},
         "--config does nothing without --forward or --archive, which take their keys from it"},
        // The report of standard input would be named after it.
        {{"--tlm", "1", "-"},
         "--tlm with standard input (-) needs --output PATH for the report, or --output - to "
         "write it to standard output"},
        {{"--tlm", "1", "a.kss", "-"},
         "--tlm with standard input (-) needs --output PATH for the report, or --output - to "
         "write it to standard output"},
        // --service takes its mode from conf.ini.
        {{"--service", "--live", "localhost:8001"}, kServiceAlone},
        {{"--service", "a.kss"}, kServiceAlone},
        {{"--service", "--forward"}, kServiceAlone},
        {{"--service", "--archive"}, kServiceAlone},
        {{"--service", "--from", "2021-02-03"}, kServiceAlone},
        {{"--service", "--display"}, kServiceAlone},
        {{"--service", "--tlm", "1"}, kServiceAlone},
        {{"--service", "--station", "DK0XYZ"}, "--station goes with --archive FILE..."},
        // --output: the TLM report or a CSV, which these modes do not write.
        {{"--output", "x.csv", "--forward", "a.kss"}, kOutputWithoutCsv},
        {{"--output", "x.csv", "--archive", "a.kss"}, kOutputWithoutCsv},
        {{"--output", "x.csv", "--from", "2021-02-03"}, kOutputWithoutCsv},
        {{"--output", "x.csv", "--forward", "--retry-rejected"}, kOutputWithoutCsv},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const auto parsed = Parse(c.args);
        const auto* usage = std::get_if<CliUsage>(&parsed);
        ASSERT_NE(usage, nullptr);
        EXPECT_EQ(usage->exitCode, 2);
        // Takes the text up to the first line break, which has to match exactly, so an error
        // spread over two lines would fail.
        EXPECT_EQ(usage->text.section(u'\n', 0, 0).toStdString(),
                  std::string("orventa-decode: ") + c.error);
        // The line break in front requires the usage to begin on a line of its own, after the
        // error.
        EXPECT_TRUE(usage->text.contains(QStringLiteral("\nUsage: orventa-decode")));
    }
}

TEST(CliOptions, CombinationsThatEachModeUsesStillParse) {
    // Counterparts to the refusals above: --config is fine once --archive or --forward is there to
    // read it, --log-dir and --duration once there is --live or --service, and "-" with --tlm once
    // --output says where the report goes, be it a file or standard output. --forward
    // --retry-rejected needs no file, and a log limit of 0 is a valid value.
    const std::vector<const char*> cases[] = {
        {"a.kss", "b.csv"},
        {"--display", "a.kss"},
        {"--tlm", "2", "a.kss"},
        {"--tlm", "2", "--output", "r.tlm", "-"},
        {"--tlm", "2", "--output", "-", "-"},
        {"--tlm", "2", "--output", "-", "a.kss"},
        {"-"},
        {"--live", "localhost:8001"},
        {"--live", "[::1]:8001", "--log-dir", "logs", "--log-limit-mb", "0", "--duration", "5"},
        {"--live", "localhost:8001", "--forward"},
        {"--live", "localhost:8001", "--archive", "--forward", "--config", "conf.ini"},
        {"--live", "localhost:8001", "--archive", "--db", "a.sqlite", "--log-dir", "logs"},
        {"--forward", "a.kss"},
        {"--forward", "--config", "conf.ini", "a.kss"},
        {"--forward", "--retry-rejected"},
        {"--forward", "--retry-rejected", "a.kss"},
        {"--archive", "a.kss", "--config", "conf.ini"},
        {"--archive", "--db", "a.sqlite", "a.kss"},
        {"--from", "2021-02-03", "--to", "2021-02-04", "--config", "conf.ini"},
        {"--output", "x.csv", "a.kss"},
        {"--output", "x.csv", "--display", "a.kss", "b.csv"},
        {"--output", "-", "a.kss"},
        {"--live", "localhost:8001", "--output", "live.csv"},
        {"--live", "localhost:8001", "--archive", "--forward", "--output", "live.csv"},
        {"--service"},
        {"--service", "--config", "conf.ini", "--log-dir", "logs", "--log-limit-mb", "5",
         "--duration", "5", "--output", "live.csv", "--db", "a.sqlite"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(Joined(args));
        const auto parsed = Parse(args);
        const auto* usage = std::get_if<CliUsage>(&parsed);
        // A null pointer means the arguments were accepted. The text behind it is read only when
        // the check fails, when the pointer is not null.
        EXPECT_EQ(usage, nullptr) << usage->text.toStdString();
    }
}

// --service is live mode whose server, forwarding and archive conf.ini
// gives later: none of them is set yet, and the log limit is conf.ini's
// unless --log-limit-mb is given.
TEST(CliOptions, ServiceLeavesServerForwardingAndArchiveToConfIni) {
    // The first case shows the limit without the option, 256. The second gives 0 explicitly, which
    // must be told apart from not giving it; the number alone could not say whether the user chose
    // it, so the flag is checked along with it.
    const struct {
        std::vector<const char*> args;
        bool logLimitGiven;
        qint64 logLimit;
    } cases[] = {
        {{"--service"}, false, 256},
        {{"--service", "--log-limit-mb", "0", "--output", "live.csv"}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const auto parsed = Parse(c.args);
        const auto* options = std::get_if<CliOptions>(&parsed);
        ASSERT_NE(options, nullptr) << std::get<CliUsage>(parsed).text.toStdString();
        EXPECT_TRUE(options->service);
        // An empty host is how the options say that no server is known yet. Code that runs before
        // conf.ini is read must not take these fields as the final choice.
        EXPECT_TRUE(options->liveHost.isEmpty());
        EXPECT_FALSE(options->forward);
        EXPECT_FALSE(options->archive);
        EXPECT_FALSE(options->UsesArchive());
        EXPECT_EQ(options->logLimitGiven, c.logLimitGiven);
        EXPECT_EQ(options->logLimitMegabytes, c.logLimit);
    }
}

}  // namespace
}  // namespace orventa
