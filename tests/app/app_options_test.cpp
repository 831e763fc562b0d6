/*
 * Checks how a command line is sorted into an action, a list of files and a connect flag, and
 * which text goes with help, version and errors. The first test compares all three results over a
 * table of argument lists; the second looks only at the text.
 */
#include "app/app_options.h"

#include <gtest/gtest.h>

namespace orventa {
namespace {

using Action = AppArguments::Action;

TEST(AppArgumentsTest, FilesOptionsAndTheEndOfOptions) {
    struct Case {
        QStringList arguments;
        Action action;
        QStringList files;
        bool connect = false;
    };
    // Printing and usage errors leave the files empty even when one was named, as with "a.kss
    // --version". After "--" everything is a file, so "--connect" there is a file name and connect
    // stays false.
    const Case cases[] = {
        {{}, Action::Run, {}},
        {{"b.kss", "a.csv"}, Action::Run, {"b.kss", "a.csv"}},
        {{"-"}, Action::Run, {"-"}},  // standard input is a file
        {{"--", "--help", "-x.kss"}, Action::Run, {"--help", "-x.kss"}},
        {{"a.kss", "--version"}, Action::Print, {}},
        {{"-h"}, Action::Print, {}},
        {{"--paths"}, Action::ShowPaths, {}},
        {{"--connect", "a.kss"}, Action::Run, {"a.kss"}, true},
        {{"--", "--connect"}, Action::Run, {"--connect"}, false},
        {{"--bogus", "a.kss"}, Action::UsageError, {}},
        {{"-x.kss"}, Action::UsageError, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const AppArguments parsed = ParseAppArguments(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.files, c.files);
        EXPECT_EQ(parsed.connect, c.connect);
    }
}

TEST(AppArgumentsTest, HelpVersionAndErrorsSayWhatTheyAreFor) {
    EXPECT_TRUE(ParseAppArguments({"--help"}).text.startsWith(
        "Usage: orventa-telemetry [OPTION]... [FILE]...\n"));
    EXPECT_TRUE(ParseAppArguments({"--version"}).text.startsWith("orventa-telemetry 0."));
    const QString error = ParseAppArguments({"--bogus"}).text;
    EXPECT_TRUE(error.startsWith("orventa-telemetry: unknown option --bogus\n")) << error.toStdString();
    EXPECT_TRUE(error.contains("\"--\""));
}

}  // namespace
}  // namespace orventa
