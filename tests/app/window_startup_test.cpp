// The window's start: the SiDS station and the archive it takes from
// conf.ini, and what the status line says of keys it cannot take.

#include "app/window_startup.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "decoding/in_memory_main_window.h"

namespace orventa {
namespace {

// Each test gets a fixture of its own and so a fresh directory, which keeps a conf.ini or default
// archive of one test out of the next. Within a test the table cases share that directory.
class WindowStartupTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test works with paths in a
    // directory that was not made.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // The bytes go out as given, without text mode, so the "\r\n" line ends stay as written.
    // Truncating replaces the previous case's file, which the loops below rely on. The file is
    // closed on return, so the bytes are on disk before startup reads them. An ASSERT that fails
    // here leaves only this helper; the calling test goes on.
    void WriteConfIni(const QByteArray& bytes) {
        QFile file(ConfIni());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QString ConfIni() const { return dir_.filePath(QStringLiteral("conf.ini")); }
    // Only the first place is given, and it is the directory WriteConfIni writes to; the other two
    // stay empty.
    StartupPlaces Places() const { return StartupPlaces{dir_.path(), {}, {}}; }
    // The archive when conf.ini names none.
    QString DefaultFile() const { return dir_.filePath(QStringLiteral("default.sqlite")); }

    QTemporaryDir dir_;
};

TEST_F(WindowStartupTest, AllFiveSidsKeysAndAnArchiveGiveTheStationAndTheTarget) {
    // SIDS_URL holds two addresses separated by a space: the first becomes url, the second the
    // only entry of moreUrls. The longitude is negative and the port is not PostgreSQL's usual
    // 5432, so a lost sign or a default port would show.
    WriteConfIni(
        "SIDS_URL=https://db.satnogs.org/api/telemetry/ https://sids.example.org/t\r\n"
        "SIDS_CALLSIGN=DL1ABC\r\n"
        "SIDS_LATITUDE=52.52\r\n"
        "SIDS_LONGITUDE=-13.405\r\n"
        "SIDS_NORAD_ID=25544\r\n"
        "ARCHIVE=postgresql://orventa@db.example.org:5433/telemetry?sslmode=require\r\n"
        "SAME_BEACON_SECONDS=2.5\r\n");
    Settings settings;
    InMemoryMainWindow window;
    const WindowServices services = RunWindowStartup(Places(), settings, window, DefaultFile());

    // The checks below dereference the optional, which is undefined when it is empty, so this has
    // to stop the test.
    ASSERT_TRUE(services.sids.has_value());
    EXPECT_EQ(services.sids->url, QUrl(QStringLiteral("https://db.satnogs.org/api/telemetry/")));
    EXPECT_EQ(services.sids->moreUrls,
              QList<QUrl>{QUrl(QStringLiteral("https://sids.example.org/t"))});
    EXPECT_EQ(services.sids->callsign, QStringLiteral("DL1ABC"));
    // Exact comparison works for these decimals as long as the text is read to the nearest double,
    // which is what the literal is too.
    EXPECT_EQ(services.sids->latitude, 52.52);
    EXPECT_EQ(services.sids->longitude, -13.405);
    EXPECT_EQ(services.sids->noradId, 25544);

    ASSERT_TRUE(services.archive.has_value());
    EXPECT_EQ(services.archive->kind, ArchiveTarget::Kind::Postgresql);
    EXPECT_EQ(services.archive->user, QStringLiteral("orventa"));
    EXPECT_EQ(services.archive->host, QStringLiteral("db.example.org"));
    EXPECT_EQ(services.archive->port, 5433);
    EXPECT_EQ(services.archive->database, QStringLiteral("telemetry"));
    const QList<std::pair<QString, QString>> parameters{
        {QStringLiteral("sslmode"), QStringLiteral("require")}};
    EXPECT_EQ(services.archive->parameters, parameters);
    EXPECT_EQ(services.archive->sameBeaconSeconds, 2.5);

    // The settings keep the keys as written.
    EXPECT_EQ(settings.SidsKeyTexts.callsign, QStringLiteral("DL1ABC"));
    // The address is kept whole here, while the target above holds it taken apart into user, host,
    // port, database and parameters.
    EXPECT_EQ(settings.ArchiveText,
              QStringLiteral("postgresql://orventa@db.example.org:5433/telemetry?sslmode=require"));
    EXPECT_EQ(window.statusText, QStringLiteral("Settings read from ") + ConfIni());
}

// Without ARCHIVE (or without any conf.ini) the archive is the file handed
// in, or off when none is; ARCHIVE=off turns it off; no SIDS_* key, no
// station, and nothing said of either.
TEST_F(WindowStartupTest, WithoutTheKeysTheArchiveIsTheFileHandedInAndNothingIsShared) {
    struct Case {
        const char* what;
        // A missing file and a file without the key lead to the same archive but to different
        // status texts, so the two must be told apart.
        std::optional<QByteArray> confIni;  // nothing: no conf.ini
        bool defaultFile;                   // the default file handed in
        QString archivePath;                // empty: the archive is off
    };
    const QString file = dir_.filePath(QStringLiteral("default.sqlite"));
    const Case cases[] = {
        {"no conf.ini", std::nullopt, true, file},
        {"no conf.ini, no default file", std::nullopt, false, QString()},
        {"no ARCHIVE", QByteArray("TCP_SERVER=radio\r\n"), true, file},
        {"ARCHIVE empty", QByteArray("ARCHIVE=\r\n"), true, file},
        {"ARCHIVE=off", QByteArray("ARCHIVE=off\r\n"), true, QString()},
        {"sqlite:PATH", QByteArray("ARCHIVE=sqlite:/srv/station/a.sqlite\r\n"), true,
         QStringLiteral("/srv/station/a.sqlite")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's file would otherwise still be there for a case that wants none, and
        // the result would depend on the order of the table.
        QFile::remove(ConfIni());
        if (c.confIni) {
            WriteConfIni(*c.confIni);
        }
        Settings settings;
        InMemoryMainWindow window;
        // An empty string stands for no default file, which leaves the archive off when conf.ini
        // names none either.
        const WindowServices services =
            RunWindowStartup(Places(), settings, window, c.defaultFile ? file : QString());
        EXPECT_FALSE(services.sids.has_value());
        if (c.archivePath.isEmpty()) {
            EXPECT_FALSE(services.archive.has_value());
        } else {
            ASSERT_TRUE(services.archive.has_value());
            EXPECT_EQ(services.archive->kind, ArchiveTarget::Kind::Sqlite);
            EXPECT_EQ(services.archive->path, c.archivePath);
            // No case sets SAME_BEACON_SECONDS, so each archive has the default of 5 seconds.
            EXPECT_EQ(services.archive->sameBeaconSeconds, 5.0);
        }
        // The text depends only on whether there was a conf.ini; an archive that is off or at its
        // default adds nothing to it.
        EXPECT_EQ(window.statusText, c.confIni
                                         ? QStringLiteral("Settings read from ") + ConfIni()
                                         : QStringLiteral("No conf.ini found (looked for ") +
                                               ConfIni() + QStringLiteral("): default settings"));
    }
}

// How far apart receptions of one beacon may be goes with the archive; a
// value that is no number of seconds from 0 to 60 is named and leaves 5 s.
TEST_F(WindowStartupTest, SameBeaconSecondsGoWithTheArchiveOrAreNamed) {
    struct Case {
        const char* text;
        double seconds;
        bool named;
    };
    // 0 is the lower bound and is taken as a value, not as a missing key; 61 lies just above the
    // upper bound. The bare line end stands for a file without the key, which gives 5 seconds
    // without a word in the status line.
    const Case cases[] = {{"SAME_BEACON_SECONDS=2.5\r\n", 2.5, false},
                          {"SAME_BEACON_SECONDS=0\r\n", 0, false},
                          {"\r\n", 5, false},
                          {"SAME_BEACON_SECONDS=61\r\n", 5, true},
                          {"SAME_BEACON_SECONDS=soon\r\n", 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The seconds are part of the archive target, so each case names an archive to have one to
        // look at.
        WriteConfIni(QByteArray("ARCHIVE=sqlite:") + dir_.filePath("a.sqlite").toUtf8() + "\r\n" +
                     c.text);
        Settings settings;
        InMemoryMainWindow window;
        const WindowServices services = RunWindowStartup(Places(), settings, window, DefaultFile());
        ASSERT_TRUE(services.archive.has_value());
        EXPECT_EQ(services.archive->sameBeaconSeconds, c.seconds);
        EXPECT_EQ(window.statusText.contains(QStringLiteral("SAME_BEACON_SECONDS")), c.named)
            << window.statusText.toStdString();
    }
}

// Keys that cannot be taken are named in the status line after startup's
// own problems, in this order whatever the order of the file: the SIDS_*
// keys, ARCHIVE, SAME_BEACON_SECONDS. Nothing is shared then; the archive
// falls back to the default file.
TEST_F(WindowStartupTest, KeysThatCannotBeTakenAreNamedInTheStatusLine) {
    // The latitude is left out here and added by the cases, so that SIDS_LATITUDE=95 is the only
    // one of the five keys that cannot be taken.
    const QByteArray fiveKeys =
        "SIDS_URL=https://db.satnogs.org/api/telemetry/\r\nSIDS_CALLSIGN=DL1ABC\r\n"
        "SIDS_LONGITUDE=13.405\r\nSIDS_NORAD_ID=25544\r\n";
    // The message lists all five keys but names as missing only those the file lacks: the first
    // case gives the URL and the longitude, which leaves three.
    const QString missing = QStringLiteral(
        "forwarding needs SIDS_URL, SIDS_CALLSIGN, SIDS_LATITUDE, SIDS_LONGITUDE and "
        "SIDS_NORAD_ID; missing: SIDS_CALLSIGN, SIDS_LATITUDE, SIDS_NORAD_ID");
    const QString latitude =
        QStringLiteral("SIDS_LATITUDE \"95\" is not a latitude from -90 to 90");
    const QString neither =
        QStringLiteral(
            "ARCHIVE \"mysql://orventa@db.example.org/telemetry\" is neither off, sqlite:PATH nor "
            "postgresql://\u2026; the archive is the SQLite file ") +
        DefaultFile();
    const QString sameBeacon = QStringLiteral(
        "SAME_BEACON_SECONDS \"soon\" is not a number of seconds from 0 to 60; it stays 5");
    struct Case {
        const char* what;
        QByteArray confIni;
        QString problems;  // after "<conf.ini>: "
        // False only for ARCHIVE=off, which is a choice and not a problem, so no default file
        // takes its place.
        bool archiveAtDefault;
    };
    // Seconds that cannot be taken are named even when the archive is off and has no use for them.
    // In the last case TCP_PORT stands last in the file but comes first in the text, because it is
    // one of startup's own problems.
    const Case cases[] = {
        {"some SIDS keys",
         "SIDS_URL=https://db.satnogs.org/api/telemetry/\r\n"
         "SIDS_LONGITUDE=13.405\r\n",
         missing, true},
        {"a latitude that is none", fiveKeys + "SIDS_LATITUDE=95\r\n", latitude, true},
        {"another database", "ARCHIVE=mysql://orventa@db.example.org/telemetry\r\n", neither, true},
        {"sqlite without a file", "ARCHIVE=sqlite:\r\n",
         QStringLiteral("ARCHIVE \"sqlite:\" names no file; the archive is the SQLite file ") +
             DefaultFile(),
         true},
        {"seconds that are none", "SAME_BEACON_SECONDS=soon\r\n", sameBeacon, true},
        {"seconds that are none, the archive off", "ARCHIVE=off\r\nSAME_BEACON_SECONDS=soon\r\n",
         sameBeacon, false},
        {"all at once, in the file's reverse order",
         "SAME_BEACON_SECONDS=soon\r\nARCHIVE=mysql://orventa@db.example.org/telemetry\r\n" +
             fiveKeys + "SIDS_LATITUDE=95\r\nTCP_SERVER=radio\r\nTCP_PORT=80x\r\n",
         QStringLiteral("TCP_PORT \"80x\" is not a port number 1\u201365535; ") + latitude +
             QStringLiteral("; ") + neither + QStringLiteral("; ") + sameBeacon,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteConfIni(c.confIni);
        Settings settings;
        InMemoryMainWindow window;
        const WindowServices services = RunWindowStartup(Places(), settings, window, DefaultFile());
        // One latitude out of range is enough to leave no station, even with the other four keys
        // in order.
        EXPECT_FALSE(services.sids.has_value());
        EXPECT_EQ(services.archive.has_value(), c.archiveAtDefault);
        if (services.archive) {
            EXPECT_EQ(services.archive->kind, ArchiveTarget::Kind::Sqlite);
            EXPECT_EQ(services.archive->path, DefaultFile());
            EXPECT_EQ(services.archive->sameBeaconSeconds, 5.0);
        }
        // Comparing the whole text also shows that nothing else is reported and that the path with
        // a colon replaces "Settings read from".
        EXPECT_EQ(window.statusText, ConfIni() + QStringLiteral(": ") + c.problems);
    }
}

}  // namespace
}  // namespace orventa
