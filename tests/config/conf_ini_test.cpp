/*
 * Checks how conf.ini text becomes settings and window changes. Apply hands a text straight to
 * ApplyConfigText, so the table-driven tests need no file; the tests of the ReadConfigFileTest
 * fixture put bytes on disk and go through ReadConfigFile instead. The settings show where the
 * values end up, while the RecordingWindow keeps the writes to the label and the button in order,
 * so intermediate states are checked as well as the final one. Both paths start from an image
 * folder that is already set, which makes "unchanged" distinguishable from "never set".
 */
#include "config/conf_ini.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "config/recording_window.h"

namespace orventa {
namespace {

// Keeps the settings and the window that one text was applied to together, so a test can compare
// both after the call. Each Apply makes a new pair, so no case sees what an earlier one left
// behind.
struct Applied {
    Settings settings;
    RecordingWindow window;
};

// Applies the text to settings that already hold a screenshot folder, as
// they do after startup has set the default.
std::unique_ptr<Applied> Apply(const QByteArray& text) {
    auto result = std::make_unique<Applied>();
    // The seed has to differ from the folders the cases set: a test that expects it back proves
    // that the text left the folder alone.
    result->settings.ImageFolder = QStringLiteral("/opt/orventa/");
    ApplyConfigText(text, result->settings, result->window);
    return result;
}

// The expected host is in capitals whatever the file holds, but the port text is shown as written,
// apart from the spaces around it. The label is rewritten after each of the two keys, with the
// part not yet known left empty: host then port gives "[HOST.EXAMPLE:]" and then
// "[HOST.EXAMPLE:8100]".
TEST(ConfIniServerAddress, SetsHostAndPortAndShowsTheAddressAfterEachLine) {
    struct Case {
        const char* name;
        QByteArray text;
        QString host;
        // Empty both when the text has no TCP_PORT and when the last one is not a port;
        // ServerProblem tells the two apart.
        std::optional<quint16> port;
        // One entry for each TCP_SERVER or TCP_PORT line, in file order. A new case needs at least
        // one, because the loop takes the last entry as the final label.
        QStringList label2Writes;
    };
    const Case cases[] = {
        {"host then port",
         "TCP_SERVER = host.example \r\ntcp_port=8100\r\n",
         "HOST.EXAMPLE",
         8100,
         {"[HOST.EXAMPLE:]", "[HOST.EXAMPLE:8100]"}},
        {"port then host",
         "tcp_port=8100\r\nTCP_SERVER = host.example \r\n",
         "HOST.EXAMPLE",
         8100,
         {"[:8100]", "[HOST.EXAMPLE:8100]"}},
        {"host only",
         "TCP_SERVER=radio.local\r\n",
         "RADIO.LOCAL",
         std::nullopt,
         {"[RADIO.LOCAL:]"}},
        {"lowest port", "TCP_PORT=1", "", 1, {"[:1]"}},
        {"highest port", "TCP_PORT=65535", "", 65535, {"[:65535]"}},
        {"port with letters shown as written",
         "TCP_SERVER=h\r\nTCP_PORT= 80x \r\n",
         "H",
         std::nullopt,
         {"[H:]", "[H:80x]"}},
        {"port zero", "TCP_PORT=0", "", std::nullopt, {"[:0]"}},
        {"port above range", "TCP_PORT=70000", "", std::nullopt, {"[:70000]"}},
        {"port just above range", "TCP_PORT=65536", "", std::nullopt, {"[:65536]"}},
        {"negative port", "TCP_PORT=-1", "", std::nullopt, {"[:-1]"}},
        {"empty port", "TCP_PORT=", "", std::nullopt, {"[:]"}},
        {"later invalid port clears a valid one",
         "TCP_PORT=8100\r\nTCP_PORT=oops\r\n",
         "",
         std::nullopt,
         {"[:8100]", "[:oops]"}},
        {"later valid port replaces an invalid one",
         "TCP_PORT=oops\r\nTCP_PORT=8001\r\n",
         "",
         8001,
         {"[:oops]", "[:8001]"}},
        {"host given twice",
         "TCP_SERVER=first\r\nTCP_PORT=1\r\nTCP_SERVER=second\r\n",
         "SECOND",
         1,
         {"[FIRST:]", "[FIRST:1]", "[SECOND:1]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applied = Apply(c.text);
        EXPECT_EQ(applied->settings.RemoteHost, c.host);
        EXPECT_EQ(applied->settings.RemotePort, c.port);
        // A TCP_PORT that is not a port says so; no TCP_PORT says nothing.
        const QString portText = c.label2Writes.last().section(u':', 1).chopped(1);
        // The rejected text is cut out of the final label: "[H:80x]" gives "80x]" after the first
        // colon and "80x" without the bracket. An empty TCP_PORT is a problem too and is quoted as
        // "". The key is searched for in capitals since the file may spell it in any case.
        EXPECT_EQ(applied->settings.ServerProblem,
                  c.port || !c.text.toUpper().contains("TCP_PORT")
                      ? QString()
                      : QStringLiteral("TCP_PORT \"%1\" is not a port number 1\u201365535")
                            .arg(portText));
        // Comparing the whole list also catches a label written too often, too late or in the
        // wrong order, which the final text alone would not show.
        EXPECT_EQ(applied->window.label2Writes, c.label2Writes);
        EXPECT_EQ(applied->window.label2, c.label2Writes.last());
    }
}

// Zero is a valid limit and is stored as 0, not replaced by the default. A negative number or a
// word leaves 256 in place, and the message names both the rejected text and the limit that stays.
TEST(ConfIniLogLimit, SetsTheDailyLimitOrSaysWhyNot) {
    const struct {
        const char* text;
        qint64 megabytes;
        const char* problem;
    } cases[] = {
        {"", 256, ""},
        {"LOG_LIMIT_MB=64", 64, ""},
        {"log_limit_mb = 0", 0, ""},
        {"LOG_LIMIT_MB=lots", 256,
         "LOG_LIMIT_MB \"lots\" is not a number of MB; the limit stays 256 MB"},
        {"LOG_LIMIT_MB=-5", 256,
         "LOG_LIMIT_MB \"-5\" is not a number of MB; the limit stays 256 MB"},
    };
    for (const auto& c : cases) {
        const auto applied = Apply(c.text);
        EXPECT_EQ(applied->settings.LogLimitMegabytes, c.megabytes) << c.text;
        // An empty expected text also matches a problem that was never set, since QString compares
        // null and empty strings as equal.
        EXPECT_EQ(applied->settings.LogLimitProblem, QString::fromUtf8(c.problem)) << c.text;
    }
}

TEST(ConfIniScreenshot, ShowsTheButtonOnlyForYesInAnyCase) {
    struct Case {
        QByteArray text;
        // One entry for each SCREENSHOT line, false included: a value other than YES hides the
        // button actively rather than being skipped. With two lines the last one decides.
        std::vector<bool> command1Writes;
    };
    const Case cases[] = {
        {"SCREENSHOT=YES", {true}},
        {"screenshot=yes", {true}},
        {"Screenshot = Yes \r\n", {true}},
        {"SCREENSHOT=NO", {false}},
        {"SCREENSHOT=1", {false}},
        {"SCREENSHOT=", {false}},
        {"SCREENSHOT=YESS", {false}},
        {"SCREENSHOT=Y", {false}},
        // No comments after a value: the whole text is the value.
        {"SCREENSHOT=YES # show it", {false}},
        {"SCREENSHOT=NO\r\nSCREENSHOT=YES\r\n", {false, true}},
        {"SCREENSHOT=YES\r\nSCREENSHOT=NO\r\n", {true, false}},
        {"TCP_SERVER=localhost\r\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto applied = Apply(c.text);
        EXPECT_EQ(applied->window.command1Writes, c.command1Writes);
        // Without a SCREENSHOT line the button keeps its visible default.
        EXPECT_EQ(applied->window.command1Visible,
                  c.command1Writes.empty() || c.command1Writes.back());
    }
}

// A separator is added only where none is there, so "/" stays "/" and does not become "//". Spaces
// inside the path survive while those around it go, and "/data/a=b" shows that the value runs on
// past a second equals sign.
TEST(ConfIniImagePath, KeepsTheCaseAndEndsWithASeparator) {
    const std::pair<QByteArray, QString> cases[] = {
        {"IMAGE_PATH = /data/Shots/", "/data/Shots/"},
        {"image_path=/data/shots", "/data/shots/"},
        {"IMAGE_PATH=/data/a=b", "/data/a=b/"},
        {"IMAGE_PATH=/data/My Shots ", "/data/My Shots/"},
        {"IMAGE_PATH=relative/shots", "relative/shots/"},
        {"IMAGE_PATH=/", "/"},
        {"IMAGE_PATH=/first/\r\nIMAGE_PATH=/second/\r\n", "/second/"},
        // An empty value keeps the folder chosen before.
        {"IMAGE_PATH=", "/opt/orventa/"},
        {"IMAGE_PATH=   ", "/opt/orventa/"},
        {"TCP_SERVER=localhost", "/opt/orventa/"},
    };
    for (const auto& [text, folder] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Apply(text)->settings.ImageFolder, folder);
    }
}

TEST(ConfIniImagePath, IsNeitherCheckedNorCreated) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("not-there"));
    // The folder is taken over with its separator although nothing exists at that path; the next
    // check makes sure that applying the text did not create it.
    EXPECT_EQ(Apply("IMAGE_PATH=" + missing.toLatin1())->settings.ImageFolder, missing + u'/');
    EXPECT_FALSE(QDir(missing).exists());
}

// The host serves as the probe for line parsing. Where "A" is expected, the first line sets it and
// the second must be ignored, so a wrongly accepted line would show up as another host.
// "TCP_SERVER==a" splits into the key and "=a", hence "=A".
TEST(ConfIniLines, SplitsKeyAndValueAtTheFirstEqualsSign) {
    const std::pair<QByteArray, QString> cases[] = {
        // Line ends: CR LF, LF, none after the last line.
        {"TCP_SERVER=a\r\nTCP_SERVER=b\r\n", "B"},
        {"TCP_SERVER=a\nTCP_SERVER=b\n", "B"},
        {"TCP_SERVER=a\r\nTCP_SERVER=b", "B"},
        {"\r\n\r\nTCP_SERVER=b\r\n\r\n", "B"},
        // Keys in any case, spaces around key and value removed.
        {"  Tcp_Server  =  b  ", "B"},
        {"TCP_SERVER=  two words  ", "TWO WORDS"},
        // Further "=" and "#" belong to the value.
        {"TCP_SERVER=a=b", "A=B"},
        {"TCP_SERVER==a", "=A"},
        {"TCP_SERVER=a#b", "A#B"},
        // One character per byte.
        {"TCP_SERVER=caf\xe9", QStringLiteral("CAF\u00C9")},
        // Lines that change nothing.
        {"TCP_SERVER=a\r\n#TCP_SERVER=b\r\n", "A"},
        {"TCP_SERVER=a\r\n#\r\n", "A"},
        // Only the very first character makes a comment; this line is read
        // as the unknown key "#TCP_SERVER".
        {"TCP_SERVER=a\r\n #TCP_SERVER=b\r\n", "A"},
        {"TCP_SERVER=a\r\n=TCP_SERVER=b\r\n", "A"},
        {"TCP_SERVER=a\r\n   =b\r\n", "A"},
        {"TCP_SERVER=a\r\nTCP_SERVER b\r\n", "A"},
        {"TCP_SERVER=a\r\nTCP_SERVERS=b\r\nMY_TCP_SERVER=c\r\nTCP SERVER=d\r\n", "A"},
    };
    for (const auto& [text, host] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Apply(text)->settings.RemoteHost, host);
    }
}

// Covers a key without an equals sign and a value without a key: "SCREENSHOT" followed by "=YES"
// on the next line must not be joined into one setting.
TEST(ConfIniLines, CommentsBlankLinesAndUnknownKeysWriteNothing) {
    const auto applied = Apply(
        "# IMAGE_PATH=/x\r\n#TCP_SERVER=h\r\n\r\n #SCREENSHOT=NO\r\nSCREENSHOT\r\n"
        "=YES\r\nCOLOUR=blue\r\n");
    EXPECT_EQ(applied->settings.ImageFolder, "/opt/orventa/");
    EXPECT_TRUE(applied->settings.RemoteHost.isEmpty());
    EXPECT_FALSE(applied->settings.RemotePort.has_value());
    EXPECT_TRUE(applied->window.label2Writes.isEmpty());
    EXPECT_TRUE(applied->window.command1Writes.empty());
}

// Each test gets its own folder, settings and window. No conf.ini exists until a test calls Write,
// which the missing-file test relies on.
class ReadConfigFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        settings_.ImageFolder = QStringLiteral("/opt/orventa/");
    }
    QString Path() const { return dir_.filePath(QStringLiteral("conf.ini")); }
    // Opening for writing empties the file first, so a second call in the same test leaves nothing
    // of the earlier bytes. The file is closed when the function returns, so the content is on
    // hand before ReadConfigFile opens it.
    void Write(const QByteArray& bytes) {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The empty messageBoxes list is part of the rule: a file that is missing, empty or unreadable
    // must not bring up a message either.
    void ExpectNothingChanged() const {
        EXPECT_EQ(settings_.ImageFolder, "/opt/orventa/");
        EXPECT_TRUE(settings_.RemoteHost.isEmpty());
        EXPECT_FALSE(settings_.RemotePort.has_value());
        EXPECT_TRUE(window_.label2.isEmpty());
        EXPECT_TRUE(window_.command1Writes.empty());
        EXPECT_TRUE(window_.messageBoxes.isEmpty());
    }

    QTemporaryDir dir_;
    Settings settings_;
    RecordingWindow window_;
};

// The byte E9 before a "t" is not valid UTF-8, so the path is expected to be read with one
// character per byte, giving U+00E9. The last line has no line end and must still take effect.
TEST_F(ReadConfigFileTest, AppliesTheFileAsBytes) {
    Write(
        "# settings\r\nIMAGE_PATH=/data/\xe9t\xe9\r\nTCP_SERVER=h\r\nTCP_PORT=8001\r\n"
        "SCREENSHOT=no");
    ReadConfigFile(Path(), settings_, window_);
    EXPECT_EQ(settings_.ImageFolder, QStringLiteral("/data/\u00e9t\u00e9/"));
    EXPECT_EQ(settings_.RemoteHost, "H");
    EXPECT_EQ(settings_.RemotePort, 8001);
    EXPECT_EQ(window_.label2, "[H:8001]");
    EXPECT_FALSE(window_.command1Visible);
}

TEST_F(ReadConfigFileTest, ReadsUtf8WithOrWithoutByteOrderMark) {
    const struct {
        const char* name;
        QByteArray bytes;
        QString folder;
    } cases[] = {
        {"UTF-8", "IMAGE_PATH=/home/j\xc3\xb6rg/shots/\r\n",
         QStringLiteral("/home/j\u00f6rg/shots/")},
        {"UTF-8 with BOM", "\xef\xbb\xbfIMAGE_PATH=/home/j\xc3\xb6rg/shots/\r\n",
         QStringLiteral("/home/j\u00f6rg/shots/")},
        {"BOM before a comment", "\xef\xbb\xbf# shots\r\nIMAGE_PATH=/s/\r\n",
         QStringLiteral("/s/")},
        {"Latin-1", "IMAGE_PATH=/home/j\xf6rg/\r\n", QStringLiteral("/home/j\u00f6rg/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.bytes);
        // New objects for each case instead of the fixture's: the first two cases expect the same
        // folder, so a value left over from the first would hide a failure in the second.
        Settings settings;
        RecordingWindow window;
        ReadConfigFile(Path(), settings, window);
        EXPECT_EQ(settings.ImageFolder, c.folder);
    }
}

TEST_F(ReadConfigFileTest, MissingFileChangesNothing) {
    ReadConfigFile(Path(), settings_, window_);
    ExpectNothingChanged();
}

// Unlike the missing file, this one opens successfully and yields no bytes.
TEST_F(ReadConfigFileTest, EmptyFileChangesNothing) {
    Write("");
    ReadConfigFile(Path(), settings_, window_);
    ExpectNothingChanged();
}

TEST_F(ReadConfigFileTest, UnreadableFileChangesNothing) {
    // A folder in the file's place cannot be read as a file, whoever runs
    // the test (file permissions do not stop root).
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("conf.ini")));
    // The path exists here, so a check for existence alone would not be enough to pass; the failed
    // read itself has to leave everything as it was.
    ReadConfigFile(Path(), settings_, window_);
    ExpectNothingChanged();
}

}  // namespace
}  // namespace orventa
