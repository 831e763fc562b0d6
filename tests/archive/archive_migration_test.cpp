// An archive of an older schema (committed dumps of schema versions 1 and
// 3) is brought up to date when opened for writing and keeps what it holds;
// one of a newer schema is left alone.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <atomic>
#include <iterator>
#include <ostream>
#include <vector>

#include "archive/archive_import.h"
#include "archive/telemetry_archive.h"
#include "decoding/record_store.h"
#include "support/qt_printers.h"

namespace orventa {
namespace {

const QString kFixture = QStringLiteral(ORVENTA_TEST_DATA_DIR "/archive-schema-v1.sql");
// The same frames brought to version 3 by the program of that version.
const QString kFixtureV3 = QStringLiteral(ORVENTA_TEST_DATA_DIR "/archive-schema-v3.sql");
// The version 3 fixture brought to version 4 (each hour's least and
// greatest values), with three frames more, each a copy of one of the
// fixture's frames with its beacon: the frame of 00:07:17.387 heard 3 ms
// later by DK0XYZ, the export's frame of 23:52:17 heard by DK0XYZ live at
// 23:52:18.640, and the frame of 00:12:17.424 again a minute later.
const QString kFixtureV4 = QStringLiteral(ORVENTA_TEST_DATA_DIR "/archive-schema-v4.sql");
const QString kSampleLog = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day.kss");
const QString kSampleExport = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day-satnogs.csv");

// The fixture's frames in time order: seven of the sample's KISS log, then
// the last two of its SatNOGS export.
const QString kFixtureTimes = QStringLiteral(
    "2026-06-21 00:02:17.350,2026-06-21 00:07:17.387,2026-06-21 00:12:17.424,"
    "2026-06-21 00:17:17.378,2026-06-21 00:22:17.415,2026-06-21 00:27:17.369,"
    "2026-06-21 00:32:17.406,2026-06-21 23:52:17.000,2026-06-21 23:57:17.000");
const QString kFixtureSources =
    QStringLiteral("kiss,kiss,kiss,kiss,kiss,kiss,kiss,satnogs,satnogs");

QByteArray FixtureText(const QString& fixture = kFixture) {
    QFile file(fixture);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fixture.toStdString();
    return file.readAll();
}

// Runs statements on a connection of the test's own, opened and closed
// around them; the first value of the last one, or "(failed: …)".
QString Run(const QString& path, const QStringList& statements) {
    static std::atomic<int> next{0};
    const QString name = QStringLiteral("migration-test-%1").arg(next++);
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            value = QStringLiteral("(failed: ") + db.lastError().text() + u')';
        }
        for (const QString& statement : statements) {
            if (!db.isOpen()) {
                break;
            }
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                value = QStringLiteral("(failed: %1: %2)")
                            .arg(statement.left(60), query.lastError().text());
                break;
            }
            value = query.next() ? query.value(0).toString() : QString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

QString Ask(const QString& path, const QString& statement) {
    return Run(path, {statement});
}

// A new SQLite file made from a fixture's statements, one a line.
QString LoadFixture(const QTemporaryDir& dir, const QString& fixture = kFixture,
                    qsizetype lines = 128, const QString& frames = QStringLiteral("9")) {
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    QStringList statements;
    for (const QByteArray& line : FixtureText(fixture).split('\n')) {
        if (!line.trimmed().isEmpty()) {
            statements << QString::fromUtf8(line);
        }
    }
    EXPECT_EQ(statements.size(), lines);
    EXPECT_EQ(Run(path, statements + QStringList{QStringLiteral("SELECT count(*) FROM frames")}),
              frames);
    return path;
}

// The fixture's frames as they were offered to the archive.
QList<ArchiveFrame> FixtureFrames() {
    static const QRegularExpression insert(
        QStringLiteral(
            R"(^INSERT INTO frames VALUES\(\d+,'([^']+)',NULL,'(\w+)',X'([0-9a-f]+)'\);$)"),
        QRegularExpression::MultilineOption);
    QList<ArchiveFrame> frames;
    for (const auto& match : insert.globalMatch(QString::fromLatin1(FixtureText()))) {
        const QString source = match.captured(2);
        frames.append({QByteArray::fromHex(match.captured(3).toLatin1()), match.captured(1),
                       source == u"satnogs", source, QString()});
    }
    return frames;
}

const QString kTimes = QStringLiteral(
    "SELECT group_concat(rx_time, ',') FROM (SELECT rx_time FROM frames ORDER BY rx_time)");
const QString kViews = QStringLiteral(
    "SELECT count(*) FROM sqlite_master WHERE type = 'view' AND "
    "name = 'beacon_view'");

TEST(ArchiveMigrationTest, Version1IsBroughtUpToDateAndKeepsItsFrames) {
    QTemporaryDir dir;
    const QString path = LoadFixture(dir);
    const QList<ArchiveFrame> frames = FixtureFrames();
    ASSERT_EQ(frames.size(), 9);

    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(path), QString());
    EXPECT_EQ(archive.SchemaVersion(), 5);
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT group_concat(version) FROM schema_version")),
              QStringLiteral("5"));
    EXPECT_EQ(Ask(path, kTimes), kFixtureTimes);
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT group_concat(rx_time, ',') FROM (SELECT b.rx_time "
                                       "FROM beacons b JOIN frames f ON f.id = b.frame_id "
                                       "AND f.rx_time = b.rx_time ORDER BY b.rx_time)")),
              kFixtureTimes);
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM channels")), QStringLiteral("101"));

    // The view: each beacon with its station and source, for dashboards.
    EXPECT_EQ(Ask(path, kViews), QStringLiteral("1"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacon_view")), QStringLiteral("9"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT group_concat(source, ',') FROM (SELECT source "
                                       "FROM beacon_view ORDER BY time)")),
              kFixtureSources);
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT group_concat(time, ',') FROM (SELECT time "
                                       "FROM beacon_view ORDER BY time)")),
              kFixtureTimes);
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacon_view WHERE station IS NULL")),
              QStringLiteral("9"));
    // The dump's values of the first beacon: SW Mode 3, Last Reset Reason 128.
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT c000_sw_mode || ' ' || c001_last_reset_reason FROM "
                                       "beacon_view WHERE time = '2026-06-21 00:02:17.350'")),
              QStringLiteral("3.0 128.0"));

    // The hours' means, made of the archived beacons: NB TM counts 48211 to
    // 48217 in the first hour, 48497 and 48498 in the last.
    const QString kHours = QStringLiteral(
        "SELECT group_concat(hour || ' ' || beacons || ' ' || c006_nb_tm, ',') FROM (SELECT * "
        "FROM beacon_hours ORDER BY hour)");
    EXPECT_EQ(Ask(path, kHours), QStringLiteral("2026-06-21 00:00:00.000 7 48214.0,"
                                                "2026-06-21 23:00:00.000 2 48497.5"));

    // The same receptions again add nothing; the rest of the sample's day is new.
    EXPECT_EQ(archive.AddFrames(frames), 0) << archive.Error().toStdString();
    const ArchiveImportResult log = ArchiveFiles(archive, {kSampleLog});
    EXPECT_EQ(log.read, 288);
    EXPECT_EQ(log.added, 288 - 9);
    EXPECT_EQ(ArchiveFiles(archive, {kSampleExport}).added, 0);
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacon_view")), QStringLiteral("288"));
    // Twelve beacons an hour now; the first hour's count 48211 to 48222.
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) || ' ' || min(beacons) || ' ' || "
                                       "max(beacons) FROM beacon_hours")),
              QStringLiteral("24 12 12"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT c006_nb_tm FROM beacon_hours WHERE hour = "
                                       "'2026-06-21 00:00:00.000'")),
              QStringLiteral("48216.5"));
    archive.Close();

    // Opened again, the archive is up to date and can be read.
    TelemetryArchive reader;
    ASSERT_EQ(reader.Open(path, false), QString());
    EXPECT_EQ(reader.SchemaVersion(), 5);
}

// The hours of the fixture's beacons (its dump, worked out by hand): NB TM
// 48211 to 48217 in the first hour, 48497 and 48498 in the last; TRXVU TX
// Volt 7.96904, 8.02272, 8.06664, 8.10568, 8.13496, 8.16424 and 8.20816
// (mean 56.67144 / 7), then 8.0764 and 8.11056; RX RSSI -120.71, -120.65,
// -120.71, -120.86, -121.31, -121.37 and -120.83 (mean -845.44 / 7), then
// -120.56 and -121.16.
struct FixtureHour {
    double hourSeconds;
    int beacons;
    HourValues nbTm;
    HourValues txVolt;
    HourValues rssi;
};
const FixtureHour kFixtureHours[] = {
    {1782000000,
     7,
     {48214, 48211, 48217},
     {8.09592, 7.96904, 8.20816},
     {-120.92, -121.37, -120.65}},
    {1782082800,
     2,
     {48497.5, 48497, 48498},
     {8.09348, 8.0764, 8.11056},
     {-120.86, -121.16, -120.56}},
};

// Every hour's beacons and the means of all channels, as one text.
const QString kHourMeans = [] {
    QString row = QStringLiteral("hour || ' ' || beacons");
    for (int ch = 0; ch < kChannelCount; ++ch) {
        row += QStringLiteral(" || ' ' || quote(%1)").arg(TelemetryArchive::ChannelColumn(ch));
    }
    return QStringLiteral(
               "SELECT group_concat(%1, ',') FROM (SELECT * FROM beacon_hours ORDER BY "
               "hour)")
        .arg(row);
}();

// Version 4 gives the hours of version 3 each channel's least and greatest
// value; the means and all else stay as they were.
TEST(ArchiveMigrationTest, Version3HoursGainTheirLeastAndGreatestValues) {
    QTemporaryDir dir;
    const QString path = LoadFixture(dir, kFixtureV3, 132);
    const QString means = Ask(path, kHourMeans);
    ASSERT_TRUE(means.startsWith(QStringLiteral("2026-06-21 00:00:00.000 7 ")))
        << means.toStdString();

    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(path), QString());
    EXPECT_EQ(archive.SchemaVersion(), 5);
    EXPECT_EQ(Ask(path, kHourMeans), means);
    EXPECT_EQ(Ask(path, kTimes), kFixtureTimes);
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacon_view")), QStringLiteral("9"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacon_hours WHERE "
                                       "c100_panel_temp_6_min IS NULL OR "
                                       "c100_panel_temp_6_max IS NULL")),
              QStringLiteral("0"));

    ArchiveHours hours;
    ASSERT_TRUE(archive.RangeHours({6, 13, 21}, 1782000000, 1782086399.999, hours))
        << archive.Error().toStdString();
    ASSERT_EQ(hours.hourSeconds.size(), std::size(kFixtureHours));
    for (std::size_t i = 0; i < std::size(kFixtureHours); ++i) {
        const FixtureHour& expected = kFixtureHours[i];
        SCOPED_TRACE(expected.hourSeconds);
        EXPECT_EQ(hours.hourSeconds[i], expected.hourSeconds);
        EXPECT_EQ(hours.beacons[i], expected.beacons);
        const HourValues* wanted[] = {&expected.nbTm, &expected.txVolt, &expected.rssi};
        for (std::size_t k = 0; k < 3; ++k) {
            const HourValues& actual = hours.channels[k][i];
            EXPECT_NEAR(actual.mean, wanted[k]->mean, 1e-9) << "channel " << k;
            EXPECT_NEAR(actual.minimum, wanted[k]->minimum, 1e-9) << "channel " << k;
            EXPECT_NEAR(actual.maximum, wanted[k]->maximum, 1e-9) << "channel " << k;
        }
    }

    // Later beacons keep the hours up to date with all three: the first
    // hour's NB TM 48211 to 48222 (the sample's day), its mean 48216.5.
    ASSERT_EQ(ArchiveFiles(archive, {kSampleLog}).added, 288 - 9);
    ASSERT_TRUE(archive.RangeHours({6}, 1782000000, 1782000000, hours));
    ASSERT_EQ(hours.beacons, std::vector<int>{12});
    EXPECT_EQ(hours.channels[0][0].mean, 48216.5);
    EXPECT_EQ(hours.channels[0][0].minimum, 48211);
    EXPECT_EQ(hours.channels[0][0].maximum, 48222);
}

// A reader does not change the file: it says what it needs, and the file
// stays at its version until a writer opens it.
TEST(ArchiveMigrationTest, ReaderOfVersion1SaysItNeedsTheNewerSchema) {
    QTemporaryDir dir;
    const QString path = LoadFixture(dir);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    TelemetryArchive reader;
    const QString refused = reader.Open(path, false);
    EXPECT_TRUE(refused.contains(path)) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("schema version 5"))) << refused.toStdString();
    EXPECT_FALSE(reader.IsOpen());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    TelemetryArchive writer;
    ASSERT_EQ(writer.Open(path), QString());
    writer.Close();
    EXPECT_EQ(reader.Open(path, false), QString());
    EXPECT_EQ(reader.SchemaVersion(), 5);
}

// An archive written by a later version of the program is not touched, to
// read or to write.
TEST(ArchiveMigrationTest, NewerSchemaIsRefused) {
    for (const bool forWriting : {true, false}) {
        SCOPED_TRACE(forWriting ? "for writing" : "for reading");
        QTemporaryDir dir;
        const QString path = LoadFixture(dir);
        ASSERT_EQ(Ask(path, QStringLiteral("UPDATE schema_version SET version = 99")), QString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        TelemetryArchive archive;
        const QString refused = archive.Open(path, forWriting);
        EXPECT_TRUE(refused.contains(QStringLiteral("99"))) << refused.toStdString();
        EXPECT_TRUE(refused.contains(path)) << refused.toStdString();
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_EQ(archive.AddFrames(FixtureFrames()), -1);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
}

// A step that fails is undone whole: the archive stays at version 1 with
// its frames, and the next start tries again.
TEST(ArchiveMigrationTest, FailedStepLeavesVersion1AsItWas) {
    QTemporaryDir dir;
    const QString path = LoadFixture(dir);
    // A table of the view's name, made by somebody else.
    ASSERT_EQ(Ask(path, QStringLiteral("CREATE TABLE beacon_view (note TEXT)")), QString());

    TelemetryArchive archive;
    EXPECT_NE(archive.Open(path), QString());
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT group_concat(version) FROM schema_version")),
              QStringLiteral("1"));
    EXPECT_EQ(Ask(path, kTimes), kFixtureTimes);
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacons")), QStringLiteral("9"));

    ASSERT_EQ(Ask(path, QStringLiteral("DROP TABLE beacon_view")), QString());
    EXPECT_EQ(archive.Open(path), QString());
    EXPECT_EQ(archive.SchemaVersion(), 5);
}

// Version 5 keeps every reception, and the frames of one beacon that other
// stations heard within seconds of each other become one beacon of several
// receptions; its hours count it once.
TEST(ArchiveMigrationTest, Version4ReceptionsOfOneBeaconBecomeOneBeacon) {
    QTemporaryDir dir;
    const QString path = LoadFixture(dir, kFixtureV4, 137, QStringLiteral("12"));
    const QString hours = QStringLiteral(
        "SELECT group_concat(hour || ' ' || beacons, ',') FROM "
        "(SELECT hour, beacons FROM beacon_hours ORDER BY hour)");
    ASSERT_EQ(Ask(path, hours),
              QStringLiteral("2026-06-21 00:00:00.000 9,2026-06-21 23:00:00.000 3"));

    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(path), QString());
    EXPECT_EQ(archive.SchemaVersion(), 5);
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM frames")), QStringLiteral("10"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacons")), QStringLiteral("10"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM receptions")), QStringLiteral("12"));
    EXPECT_EQ(Ask(path, hours),
              QStringLiteral("2026-06-21 00:00:00.000 8,2026-06-21 23:00:00.000 2"));
    const QString heard = QStringLiteral(
        "SELECT group_concat(who, ',') FROM (SELECT CASE r.station WHEN '' THEN '?' ELSE "
        "r.station END || ' ' || r.source || ' ' || r.rx_time AS who FROM receptions r JOIN "
        "frames f ON f.id = r.frame_id WHERE f.rx_time = '%1' ORDER BY r.rx_time)");
    EXPECT_EQ(Ask(path, heard.arg(QStringLiteral("2026-06-21 00:07:17.387"))),
              QStringLiteral("? kiss 2026-06-21 00:07:17.387,DK0XYZ live 2026-06-21 00:07:17.390"));
    EXPECT_EQ(Ask(path, heard.arg(QStringLiteral("2026-06-21 23:52:17.000"))),
              QStringLiteral("? satnogs 2026-06-21 23:52:17.000,"
                             "DK0XYZ live 2026-06-21 23:52:18.640"));
    // A minute apart is the frame sent again: a beacon of its own.
    EXPECT_EQ(Ask(path, heard.arg(QStringLiteral("2026-06-21 00:13:17.424"))),
              QStringLiteral("? kiss 2026-06-21 00:13:17.424"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT group_concat(coalesce(station, '?') || ' ' || "
                                       "receptions, ',') FROM (SELECT * FROM beacon_view WHERE "
                                       "receptions > 1 ORDER BY time)")),
              QStringLiteral("? 2,? 2"));
    // The frames' unique key of their bytes is gone; they are known by
    // their digest.
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE tbl_name = "
                                       "'frames' AND sql IS NULL")),
              QStringLiteral("0"));

    // The fixture's receptions again add nothing; another station's of a
    // beacon adds a reception, not a beacon.
    EXPECT_EQ(archive.AddFrames(FixtureFrames()), 0);
    ArchiveFrame other = FixtureFrames()[4];  // 00:22:17.415
    other.rxTime = QStringLiteral("2026-06-21 00:22:18.615");
    other.station = QStringLiteral("OK2ABC");
    other.source = QStringLiteral("live");
    EXPECT_EQ(archive.AddFrames({other}), 1);
    EXPECT_EQ(archive.AddFrames({other}), 0);
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM beacons")), QStringLiteral("10"));
    EXPECT_EQ(Ask(path, QStringLiteral("SELECT count(*) FROM receptions")), QStringLiteral("13"));
    EXPECT_EQ(Ask(path, hours),
              QStringLiteral("2026-06-21 00:00:00.000 8,2026-06-21 23:00:00.000 2"));
}

}  // namespace
}  // namespace orventa
