/*
 * Runs RunStartup against real conf.ini and limits.ini files in a temporary folder and checks the
 * two objects it fills: the Settings, and a window that records what it is told to show. The file
 * that was read, or the places looked at, and the problems met come out as one status text, which
 * many tests compare whole. Tests that loop over cases take a fresh Settings and window for each
 * round, while the files stay on disk and have to be rewritten or removed between rounds. A file
 * has to be written out before RunStartup is called, since it is read during that call.
 */
#include "config/startup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "config/recording_window.h"
#include "support/file_size_limit.h"
#include "decoding/channel_catalogue.h"

namespace orventa {
namespace {

// The temporary folder plays the program's folder. googletest builds a new fixture for each test,
// so files, settings and window do not carry over from one test to the next.
class StartupTest : public ::testing::Test {
  protected:
    // A fatal failure here makes googletest skip the test body, so no test runs against a folder
    // that was not made.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Opening with WriteOnly truncates, so a second call replaces the earlier text. The file is
    // closed when the function returns, which puts the bytes on disk before RunStartup reads them.
    // A failed ASSERT leaves this helper only; the calling test goes on.
    void WriteConfIni(const QByteArray& bytes) {
        QFile file(dir_.filePath(QStringLiteral("conf.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Has no slash at its end, whereas ImageFolder ends in one; hence the u'/' added in the
    // comparisons.
    QString Folder() const { return dir_.path(); }

    QTemporaryDir dir_;
    Settings settings_;
    RecordingWindow window_;
};

TEST_F(StartupTest, WritesTheChannelCatalogue) {
    RunStartup(Folder(), settings_, window_);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        EXPECT_EQ(window_.option1Caption[ch], QString::fromLatin1(Channel(ch).caption)) << ch;
        // For a channel without a unit the test makes no demand on the label.
        if (Channel(ch).unit[0] != '\0') {
            EXPECT_EQ(window_.label1Caption[ch], QString::fromLatin1(Channel(ch).unit)) << ch;
        }
    }
}

TEST_F(StartupTest, WithoutConfIniUsesTheDefaults) {
    // Values left from before must not survive: startup has to put the defaults back, not just
    // leave alone what no file sets.
    settings_.RemoteHost = QStringLiteral("EARLIER");
    settings_.RemotePort = 1;
    RunStartup(Folder(), settings_, window_);
    EXPECT_EQ(settings_.ImageFolder, Folder() + u'/');
    EXPECT_TRUE(settings_.RemoteHost.isEmpty());
    EXPECT_FALSE(settings_.RemotePort.has_value());
    // The recorded writes are checked, not the last caption, so a caption set and then cleared
    // again would fail too.
    EXPECT_TRUE(window_.label2Writes.isEmpty());
    EXPECT_TRUE(window_.command1Visible);
    EXPECT_TRUE(window_.messageBoxes.isEmpty());
    EXPECT_EQ(window_.statusText, QStringLiteral("No conf.ini found (looked for ") + Folder() +
                                      QStringLiteral("/conf.ini): default settings"));
}

TEST_F(StartupTest, ReadsConfIniFromTheProgramFolderAfterSettingTheDefaultFolder) {
    // An empty second member stands for the default folder. The first case shows the slash being
    // added and the case of the path being kept; the last has no IMAGE_PATH line at all.
    const std::pair<QByteArray, QString> cases[] = {
        {"IMAGE_PATH=/data/Shots", "/data/Shots/"},
        {"IMAGE_PATH=", ""},  // the default: the program's folder
        {"TCP_SERVER=h", ""},
    };
    for (const auto& [text, folder] : cases) {
        SCOPED_TRACE(text.toStdString());
        WriteConfIni(text + "\r\nSCREENSHOT=NO\r\n");
        Settings settings;
        RecordingWindow window;
        RunStartup(Folder(), settings, window);
        EXPECT_EQ(settings.ImageFolder, folder.isEmpty() ? Folder() + u'/' : folder);
        // SCREENSHOT=NO stands after the varied line, so a hidden button also shows that reading
        // went on past that line.
        EXPECT_FALSE(window.command1Visible);
    }
}

TEST_F(StartupTest, PortThatIsNotAPortIsNamedInTheStatusLine) {
    WriteConfIni("TCP_SERVER=radio\r\nTCP_PORT=80x\r\n");
    RunStartup(Folder(), settings_, window_);
    // The digits before the x are not taken as port 80; the whole value is dropped.
    EXPECT_FALSE(settings_.RemotePort.has_value());
    EXPECT_EQ(window_.statusText, dir_.filePath(QStringLiteral("conf.ini")) +
                                      QStringLiteral(": TCP_PORT \"80x\" is not a port number "
                                                     "1\u201365535"));
}

// The checks handed in see the settings as conf.ini gave them, each once and
// in turn; what they could not take follows startup's own problems and
// comes before what limits.ini says.
TEST_F(StartupTest, ChecksSeeTheSettingsReadAndTheirProblemsFollowStartupsOwn) {
    const QString path = dir_.filePath(QStringLiteral("conf.ini"));
    const QString limitsPath = dir_.filePath(QStringLiteral("limits.ini"));
    struct Case {
        const char* what;
        QByteArray confIni;
        // What each check returns in this case; startup has to put these into the status text
        // unchanged.
        QStringList firstProblems, secondProblems;
        QByteArray limitsIni;  // empty: no limits.ini
        QString status;
    };
    // Added to every case, so that the checks see the same values each time and one expected list
    // serves all rounds.
    const QByteArray keys =
        "ARCHIVE=sqlite:/srv/a.sqlite\r\nSAME_BEACON_SECONDS=7\r\nSIDS_CALLSIGN=DL1ABC\r\n";
    // The first case has two problems of startup's own, joined by "; " after a single path, then
    // the three texts of the checks. The last case shows that limits.ini problems come at the end
    // and bring their own path.
    const Case cases[] = {
        {"startup's problems, then the checks'",
         "TCP_SERVER=radio\r\nTCP_PORT=80x\r\n"
         "LOG_LIMIT_MB=lots\r\n" +
             keys,
         {"first one", "first two"},
         {"second"},
         "",
         path + QStringLiteral(": TCP_PORT \"80x\" is not a port number 1\u201365535; "
                               "LOG_LIMIT_MB \"lots\" is not a number of MB; the limit stays "
                               "256 MB; first one; first two; second")},
        {"only the checks'",
         "TCP_SERVER=radio\r\nTCP_PORT=8001\r\n" + keys,
         {},
         {"second"},
         "",
         path + QStringLiteral(": second")},
        {"none",
         "TCP_SERVER=radio\r\nTCP_PORT=8001\r\n" + keys,
         {},
         {},
         "",
         QStringLiteral("Settings read from ") + path},
        {"limits.ini after the checks",
         "TCP_SERVER=radio\r\nTCP_PORT=8001\r\n" + keys,
         {"first"},
         {},
         "bogus\r\n",
         path + QStringLiteral(": first; ") + limitsPath +
             QStringLiteral(": line 1: no \"=\" between a channel and its limits")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteConfIni(c.confIni);
        // Clears what an earlier round may have left; a missing file only makes remove return
        // false, which does not matter here.
        QFile::remove(limitsPath);
        if (!c.limitsIni.isEmpty()) {
            // The block ends the QFile's life and so flushes it before RunStartup reads the file.
            QFile limits(limitsPath);
            ASSERT_TRUE(limits.open(QIODevice::WriteOnly));
            limits.write(c.limitsIni);
        }
        QStringList seen;
        // The checks refer to seen and c of this round, so the list must not be used after the
        // round ends.
        const QList<SettingsCheck> checks{
            [&](const Settings& read) {
                // The host arrives as RADIO although the file says radio, while the archive text
                // keeps its lower case: the checks get the values after reading, not the raw
                // lines.
                seen << QStringLiteral("first: ") + read.RemoteHost + u'|' + read.ArchiveText +
                            u'|' + read.SameBeaconText + u'|' + read.SidsKeyTexts.callsign;
                return c.firstProblems;
            },
            [&](const Settings& read) {
                seen << QStringLiteral("second: ") + read.RemoteHost;
                return c.secondProblems;
            }};
        Settings settings;
        RecordingWindow window;
        RunStartup(StartupPlaces{Folder(), {}, {}}, settings, window, checks);
        // Comparing the whole list proves the order and the single call of each check, and that
        // the second runs even when the first reports problems.
        EXPECT_EQ(seen, QStringList({QStringLiteral("first: RADIO|sqlite:/srv/a.sqlite|7|DL1ABC"),
                                     QStringLiteral("second: RADIO")}));
        EXPECT_EQ(window.statusText, c.status);
    }
}

// Without a conf.ini the settings are the defaults: nothing for a check to
// look at, and the status line is startup's alone.
TEST_F(StartupTest, ChecksDoNotRunWithoutConfIni) {
    int runs = 0;
    const QList<SettingsCheck> checks{[&](const Settings&) {
        ++runs;
        // If the check did run, this text would also turn up in the status line compared below.
        return QStringList{QStringLiteral("never")};
    }};
    RunStartup(StartupPlaces{Folder(), {}, {}}, settings_, window_, checks);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(window_.statusText, QStringLiteral("No conf.ini found (looked for ") + Folder() +
                                      QStringLiteral("/conf.ini): default settings"));
}

TEST_F(StartupTest, ExampleConfIniConnectsToALocalServerAndShowsTheScreenshotButton) {
    // QFile::copy does not overwrite, which is no obstacle in a new folder. The path of the
    // example comes from a macro that the build has to define.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVENTA_EXAMPLE_CONF_INI),
                            dir_.filePath(QStringLiteral("conf.ini"))));
    RunStartup(Folder(), settings_, window_);
    EXPECT_EQ(settings_.ImageFolder, Folder() + u'/');
    EXPECT_EQ(settings_.RemoteHost, "LOCALHOST");
    EXPECT_EQ(settings_.RemotePort, 8001);
    EXPECT_EQ(window_.label2, "[LOCALHOST:8001]");
    EXPECT_TRUE(window_.command1Visible);
    // An exact match, so a line of the example that startup complains about would fail here.
    EXPECT_EQ(window_.statusText,
              QStringLiteral("Settings read from ") + dir_.filePath(QStringLiteral("conf.ini")));
}

// An installed program: nothing beside it, so the user's conf.ini and then
// the system's are read, the first that exists winning.
TEST_F(StartupTest, ReadsTheFirstConfIniOfTheProgramFolderTheUsersAndTheSystems) {
    const QString program = dir_.filePath(QStringLiteral("bin"));
    const QString user = dir_.filePath(QStringLiteral("home/conf.ini"));
    const QString system = dir_.filePath(QStringLiteral("etc/conf.ini"));
    const StartupPlaces places{program, {user, system}, {}};
    // Makes the parent folder first, since bin, home and etc do not exist in the new temporary
    // folder.
    const auto write = [](const QString& path, const QByteArray& host) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("TCP_SERVER=" + host + "\r\nTCP_PORT=1\r\n");
    };
    struct Case {
        const char* what;
        QStringList present;
        QString read;
        const char* host;
    };
    const QString programIni = program + QStringLiteral("/conf.ini");
    // Each file holds its own host name, so the host read tells which file won. It is expected in
    // capitals because reading changes it, as from "user" to "USER".
    const Case cases[] = {
        {"system only", {system}, system, "SYSTEM"},
        {"user before system", {user, system}, user, "USER"},
        {"program folder before all", {programIni, user, system}, programIni, "PROGRAM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three go before each round; otherwise a file of higher rank from an earlier case
        // could win in a later one.
        for (const QString& path : {programIni, user, system}) {
            QFile::remove(path);
        }
        for (const QString& path : c.present) {
            write(path, path == programIni ? "program" : path == user ? "user" : "system");
        }
        Settings settings;
        RecordingWindow window;
        RunStartup(places, settings, window);
        EXPECT_EQ(settings.RemoteHost, c.host);
        EXPECT_EQ(window.statusText, QStringLiteral("Settings read from ") + c.read);
    }
}

TEST_F(StartupTest, NamesEveryPlaceLookedAtWhenNoConfIniIsFound) {
    // The expected text lists the program's folder first and then the other places in the order
    // given here.
    const StartupPlaces places{
        Folder(),
        {QStringLiteral("/nowhere/a/conf.ini"), QStringLiteral("/nowhere/b/conf.ini")},
        {}};
    RunStartup(places, settings_, window_);
    EXPECT_EQ(window_.statusText, QStringLiteral("No conf.ini found (looked for ") + Folder() +
                                      QStringLiteral("/conf.ini, /nowhere/a/conf.ini, "
                                                     "/nowhere/b/conf.ini): default settings"));
}

// A conf.ini that is there but cannot be read is named, not passed over
// for the next one; the program then starts with the defaults.
TEST_F(StartupTest, ConfIniThatCannotBeReadIsNamedAndNotPassedOver) {
    WriteConfIni("TCP_SERVER=program\r\n");
    const QString path = dir_.filePath(QStringLiteral("conf.ini"));
    // Takes away every permission, the owner's included, while the file still exists.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    // QTemporaryDir makes its folder for the owner alone. Opening it to others lets a run under
    // another account reach the files, so that conf.ini's own permissions are what stops it.
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                       QFileDevice::ExeOther));
    // The next place in line, with a host of its own: had startup passed over conf.ini, the result
    // would begin with USER.
    const QString user = dir_.filePath(QStringLiteral("user.ini"));
    QFile file(user);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("TCP_SERVER=user\r\n");
    file.close();
    // As a user the permissions bind (root reads any file).
    const testing::LimitedRun run = testing::RunUnderFileSizeLimit(
        RLIM_INFINITY,
        [&] {
            Settings settings;
            RecordingWindow window;
            RunStartup(StartupPlaces{Folder(), {user}, {}}, settings, window);
            // Host and status are joined into one text because that is what the run hands back.
            return settings.RemoteHost + u'|' + window.statusText;
        },
        true);
    ASSERT_TRUE(run.ran);
    // Nothing stands before the bar: the host is empty, so neither file was used.
    EXPECT_EQ(run.text, u'|' + path + QStringLiteral(" cannot be read: Permission denied: "
                                                      "default settings"));
}

// Screenshots of an installed program go to the user's pictures, unless
// conf.ini names a folder; a folder that can be written keeps them.
TEST_F(StartupTest, ScreenshotsGoToThePicturesWhenTheProgramFolderCannotBeWritten) {
    const QString pictures = dir_.filePath(QStringLiteral("Pictures"));
    // No folder can be made below a file: the program's folder cannot be written.
    const QString readOnly = dir_.filePath(QStringLiteral("file/bin"));
    // A plain file where a parent folder would have to be stops root as well, which missing
    // permissions would not.
    QFile blocker(dir_.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        QString programFolder;
        QByteArray confIni;  // in the user's config folder
        QString imageFolder;
        bool said;
    };
    // Only the first case needs the pictures folder. In the second conf.ini names a folder, so the
    // program's folder does not matter and nothing is said; in the third the program's folder can
    // be written.
    const Case cases[] = {
        {readOnly, "", pictures + u'/', true},
        {readOnly, "IMAGE_PATH=/data/shots", QStringLiteral("/data/shots/"), false},
        {Folder(), "", Folder() + u'/', false},
    };
    const QString user = dir_.filePath(QStringLiteral("user.ini"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programFolder.toStdString() + " " + c.confIni.toStdString());
        // Takes away a folder left from an earlier round, so that the last check of the loop
        // speaks for this case alone.
        QDir(pictures).removeRecursively();
        QFile file(user);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.confIni);
        // The QFile lives on to the end of the round, so it has to be closed here for RunStartup
        // to see the text.
        file.close();
        Settings settings;
        RecordingWindow window;
        RunStartup(StartupPlaces{c.programFolder, {user}, pictures}, settings, window);
        EXPECT_EQ(settings.ImageFolder, c.imageFolder);
        EXPECT_EQ(window.statusText.contains(QStringLiteral("screenshots go to ") + pictures + u'/'),
                  c.said)
            << window.statusText.toStdString();
        // Starting makes no folder: the first screenshot makes it.
        EXPECT_FALSE(QFileInfo::exists(pictures));
    }
}

// limits.ini beside conf.ini gives the channels their limits, by number or
// by the name the grid shows; a line it cannot read is named in the status
// line with the file; without the file there are none.
TEST_F(StartupTest, ReadsTheLimitsFileBesideConfIni) {
    WriteConfIni("TCP_SERVER=h\r\n");
    RunStartup(Folder(), settings_, window_);
    EXPECT_TRUE(settings_.Limits.IsEmpty());
    EXPECT_EQ(settings_.LimitsFile, QString());

    const QString path = dir_.filePath(QStringLiteral("limits.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The four fields run from low to high, and an empty one sets no limit. For Panel Temp 5, 61
    // is above 60 with no outer limit, hence a warning; for channel 14, 9.5 is above the outer 9,
    // hence an alarm. The number in the file counts from 1, so 14 is index 13. The third line is
    // bad but does not cost the other two.
    file.write("Panel Temp 5 = , -30, 60,\r\n14 = 6.5, 7, 8.6, 9\r\nbogus\r\n");
    file.close();
    // The second run uses the same settings, so the empty limits of the first have to be replaced.
    RunStartup(Folder(), settings_, window_);
    EXPECT_EQ(settings_.LimitsFile, path);
    EXPECT_EQ(settings_.Limits.Judge(99, 61).level, LimitLevel::Warning);  // Panel Temp 5
    EXPECT_EQ(settings_.Limits.Judge(13, 9.5).level, LimitLevel::Alarm);   // the 14th box
    EXPECT_TRUE(window_.statusText.endsWith(
        path + QStringLiteral(": line 3: no \"=\" between a channel and its limits")))
        << window_.statusText.toStdString();
}

}  // namespace
}  // namespace orventa
