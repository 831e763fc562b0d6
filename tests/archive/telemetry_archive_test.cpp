/*
 * Checks how TelemetryArchive stores received frames in an SQLite file and gives them back. Frames
 * go in through AddFrames, or from whole files through ArchiveFiles, and are read back either as
 * CSV through RangeCsv or straight from the tables through Peek, a second connection that bypasses
 * the archive. Each test works in a temporary folder of its own, so the counts start from an empty
 * archive. The temporary folder is declared before the archive and the Peek in it, so both are
 * closed before the folder is deleted.
 */
#include "archive/telemetry_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>
#include <string>

#include "archive/archive_import.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

// The folder comes from the build as a macro that must be a string literal, because it is joined
// to the file name at compile time.
const QString kSampleLog = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day.kss");
const QString kSampleExport = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day-satnogs.csv");
// examples/README.md: both hold the same 288 beacons.
constexpr int kSampleBeacons = 288;

// A connection of the test's own to an archive file, to look at what the
// archive wrote without going through it.
class Peek {
  public:
    // Opening creates the file if there is none, which the test of a later schema relies on. The
    // connection name is fixed, so only one Peek may exist at a time: a second would replace the
    // first one's connection.
    explicit Peek(const QString& path) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
    }
    ~Peek() {
        // The false argument fetches the connection without opening it again. The handle is a
        // temporary that is gone by the next statement, since removing a connection while a handle
        // or query still uses it makes Qt warn and breaks those queries.
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }
    // The first row of a query.
    QSqlRecord Row(const QString& statement) {
        // The query ends with this method and the caller gets a record of its own, so nothing is
        // left using the connection when the destructor removes it.
        QSqlQuery query(QSqlDatabase::database(kName));
        // A failing statement marks the test as failed but does not stop it. The caller then gets
        // an empty record, whose values read as 0 or an empty string.
        EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        EXPECT_TRUE(query.next()) << statement.toStdString();
        return query.record();
    }
    QVariant Value(const QString& statement) { return Row(statement).value(0); }

  private:
    static inline const QString kName = QStringLiteral("peek");
};

QString ArchivePath(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("archive.sqlite"));
}

// Joins the slices in the order RangeCsv hands them over. If the range fails, the test is marked
// with the archive's error and the text gathered so far is returned.
std::string RangeText(TelemetryArchive& archive, const QString& from, const QString& to) {
    std::string text;
    EXPECT_TRUE(archive.RangeCsv(from, to, [&](const std::string& slice) {
        text += slice;
        return true;
    })) << archive.Error().toStdString();
    return text;
}

struct TwiceCase {
    const char* name;
    QString first;
    QString second;
};

// The same receptions put in a second time, from the same file or from the
// other kind of file, add nothing. The log gives milliseconds, the export
// the second only: the export's time stands for its whole second.
TEST(TelemetryArchiveTest, TheSameReceptionsAreArchivedOnce) {
    // Both orders are needed, because the rule has to work from either side: a log time such as
    // 00:02:17.350 must be found within an export's 00:02:17 already stored, and the other way
    // round.
    const TwiceCase cases[] = {
        {"log twice", kSampleLog, kSampleLog},
        {"export twice", kSampleExport, kSampleExport},
        {"log, then export", kSampleLog, kSampleExport},
        {"export, then log", kSampleExport, kSampleLog},
    };
    for (const TwiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(ArchivePath(dir)), QString());
        const ArchiveImportResult first = ArchiveFiles(archive, {c.first});
        EXPECT_EQ(first.read, kSampleBeacons);
        EXPECT_EQ(first.added, kSampleBeacons);
        const ArchiveImportResult second = ArchiveFiles(archive, {c.second});
        // The two counts differ in meaning: read is what the file held, added is what was new to
        // the archive. A second pass reads 288 and adds 0.
        EXPECT_EQ(second.read, kSampleBeacons);
        EXPECT_EQ(second.added, 0);
        EXPECT_TRUE(second.failures.isEmpty() && second.error.isEmpty());
        // The archive is still open here. Being a separate connection, Peek sees only what has
        // been committed.
        Peek peek(ArchivePath(dir));
        EXPECT_EQ(peek.Value(QStringLiteral("SELECT count(*) FROM beacons")).toInt(),
                  kSampleBeacons);
    }
}

// Builds a frame from a time written as "yyyy-MM-dd hh:mm:ss.zzz". With wholeSecond set, the time
// stands for its entire second, and its .000 is not a measured millisecond.
ArchiveFrame Frame(const QByteArray& bytes, const char* time, bool wholeSecond,
                   const char* source) {
    return {bytes, QString::fromLatin1(time), wholeSecond, QString::fromLatin1(source), {}};
}

// What counts as the same reception: equal bytes at an equal time, where a
// time to the second covers all of that second.
TEST(TelemetryArchiveTest, SameReceptionNeedsEqualBytesAtTheSameTime) {
    const QByteArray beacon = testing::ToBytes(testing::KnownBeacon(1));
    const QByteArray other = testing::ToBytes(testing::KnownBeacon(2));
    struct Case {
        const char* name;
        ArchiveFrame archived;
        ArchiveFrame offered;
        bool added;
    };
    // A stored whole second 10:00:00.000 covers an offered 10:00:00.999, so nothing is added,
    // while 10:00:01.000 is the next second and does not cover 10:00:00.350. The last case shows
    // that .000 alone does not make a whole second: without the flag, .000 and .500 are two
    // receptions. The first case differs in its source, "kiss" against "live", which therefore
    // plays no part in the comparison.
    const Case cases[] = {
        {"same time to the millisecond", Frame(beacon, "2026-06-21 10:00:00.350", false, "kiss"),
         Frame(beacon, "2026-06-21 10:00:00.350", false, "live"), false},
        {"another millisecond", Frame(beacon, "2026-06-21 10:00:00.350", false, "kiss"),
         Frame(beacon, "2026-06-21 10:00:00.351", false, "kiss"), true},
        {"other bytes", Frame(beacon, "2026-06-21 10:00:00.350", false, "kiss"),
         Frame(other, "2026-06-21 10:00:00.350", false, "kiss"), true},
        {"export's second holds the log's time",
         Frame(beacon, "2026-06-21 10:00:00.350", false, "kiss"),
         Frame(beacon, "2026-06-21 10:00:00.000", true, "satnogs"), false},
        {"log's time in the export's second",
         Frame(beacon, "2026-06-21 10:00:00.000", true, "satnogs"),
         Frame(beacon, "2026-06-21 10:00:00.999", false, "kiss"), false},
        {"export's second after the log's", Frame(beacon, "2026-06-21 10:00:00.350", false, "kiss"),
         Frame(beacon, "2026-06-21 10:00:01.000", true, "satnogs"), true},
        {"two logs a second apart at .000", Frame(beacon, "2026-06-21 10:00:00.000", false, "kiss"),
         Frame(beacon, "2026-06-21 10:00:00.500", false, "kiss"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(ArchivePath(dir)), QString());
        ASSERT_EQ(archive.AddFrames({c.archived}), 1);
        EXPECT_EQ(archive.AddFrames({c.offered}), c.added ? 1 : 0);
        // The time kept is the first one's.
        Peek peek(ArchivePath(dir));
        // The times have a fixed width, so the smallest text is the earliest time. No case offers
        // a time before the archived one, so the minimum is the archived time whether or not a
        // second row was added; it would differ if a duplicate had overwritten it.
        EXPECT_EQ(peek.Value(QStringLiteral("SELECT min(rx_time) FROM frames")).toString(),
                  c.archived.rxTime);
    }
}

// Only beacons get a row of channels; every frame is kept.
TEST(TelemetryArchiveTest, FramesThatAreNoBeaconsAreKeptWithoutChannels) {
    std::vector<std::uint8_t> notBeacon = testing::KnownBeacon();
    // The position is counted from 1 and the vector from 0, hence the subtraction: byte 37 is
    // index 36.
    notBeacon[37 - 1] = 3;  // another frame type
    // Nine bytes in hexadecimal and five letters make the 14. The last escape ends at \xf0 because
    // "h" is not a hexadecimal digit.
    const QByteArray shortFrame = QByteArray("\x82\xa0\xa4\xa6\x40\x40\x60\x03\xf0hello", 14);
    QTemporaryDir dir;
    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(ArchivePath(dir)), QString());
    // The result counts frames stored, not beacons, so all three count.
    EXPECT_EQ(archive.AddFrames({
                  Frame(testing::ToBytes(notBeacon), "2026-06-21 10:00:00.000", false, "kiss"),
                  Frame(shortFrame, "2026-06-21 10:00:01.000", false, "kiss"),
                  Frame(testing::ToBytes(testing::KnownBeacon()), "2026-06-21 10:00:02.000", false,
                        "kiss"),
              }),
              3);
    Peek peek(ArchivePath(dir));
    // group_concat joins the times of all rows with commas, so a row made for either of the other
    // frames would show up in the text.
    EXPECT_EQ(peek.Value(QStringLiteral("SELECT group_concat(rx_time) FROM beacons")).toString(),
              QStringLiteral("2026-06-21 10:00:02.000"));
    // Read back as bytes, which shows that a frame the program cannot decode is stored unchanged.
    EXPECT_EQ(peek.Value(QStringLiteral("SELECT frame FROM frames WHERE rx_time = "
                                        "'2026-06-21 10:00:01.000'"))
                  .toByteArray(),
              shortFrame);
}

// The beacon's channels land in their columns, as worked out by hand; the
// channels table names each column's channel, caption and unit.
TEST(TelemetryArchiveTest, ChannelsLandInTheirNamedColumns) {
    QTemporaryDir dir;
    {
        // The inner block closes the archive before Peek opens the file.
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(ArchivePath(dir)), QString());
        ASSERT_EQ(archive.AddFrames({Frame(testing::ToBytes(testing::KnownBeacon()),
                                           "2026-06-21 10:00:00.000", false, "kiss")}),
                  1);
    }
    Peek peek(ArchivePath(dir));
    struct Named {
        int channel;
        const char* column;
        const char* caption;
        const char* unit;
    };
    // A column name is "c", the channel number padded to three digits, and the caption in lower
    // case with underscores: channel 11, "RF refl Pow TX", becomes c011_rf_refl_pow_tx. A channel
    // without a unit has an empty one.
    const Named named[] = {
        {0, "c000_sw_mode", "SW Mode", ""},
        {6, "c006_nb_tm", "NB TM", ""},
        {11, "c011_rf_refl_pow_tx", "RF refl Pow TX", "mW"},
        {13, "c013_trxvu_tx_volt", "TRXVU TX Volt", "V"},
        {100, "c100_panel_temp_6", "Panel Temp 6", ""},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.column);
        const QSqlRecord row = peek.Row(
            QStringLiteral("SELECT column_name, caption, unit FROM channels WHERE channel = %1")
                .arg(n.channel));
        EXPECT_EQ(row.value(0).toString(), QString::fromLatin1(n.column));
        EXPECT_EQ(row.value(1).toString(), QString::fromLatin1(n.caption));
        EXPECT_EQ(row.value(2).toString(), QString::fromLatin1(n.unit));
    }
    const auto known = testing::KnownValues();
    // Goes through every channel, taking the column from the channels table rather than building
    // its name, so a table that points to the wrong column fails here.
    for (int channel = 0; channel < kChannelCount; ++channel) {
        SCOPED_TRACE(channel);
        const QString column =
            peek.Value(QStringLiteral("SELECT column_name FROM channels WHERE channel = %1")
                           .arg(channel))
                .toString();
        // A column name cannot be bound as a parameter, so it is pasted into the statement. The
        // archive holds a single beacon, so the first row is the one wanted. The comparison is
        // exact, without a tolerance.
        EXPECT_EQ(peek.Value(QStringLiteral("SELECT %1 FROM beacons").arg(column)).toDouble(),
                  known[static_cast<std::size_t>(channel)]);
    }
}

// Schema version 1, and an archive opened again keeps what it holds.
TEST(TelemetryArchiveTest, ReopenedArchiveKeepsItsFrames) {
    QTemporaryDir dir;
    // Neither folder exists yet: Open has to create them.
    const QString path = dir.filePath(QStringLiteral("new/folders/archive.sqlite"));
    std::string before;
    {
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(path), QString());
        EXPECT_EQ(ArchiveFiles(archive, {kSampleLog}).added, kSampleBeacons);
        before = RangeText(archive, QStringLiteral("2026-06-21 00:00:00.000"),
                           QStringLiteral("2026-06-21 23:59:59.999"));
    }
    {
        Peek peek(path);
        // The text is "5" only if the table holds exactly one row; a second row would add a comma
        // and another number.
        EXPECT_EQ(peek.Value(QStringLiteral("SELECT group_concat(version) FROM schema_version"))
                      .toString(),
                  QStringLiteral("5"));
    }
    TelemetryArchive again;
    ASSERT_EQ(again.Open(path), QString());
    EXPECT_EQ(again.SchemaVersion(), 5);
    // The CSV has to be the same text before and after reopening, which covers values, order and
    // numbering at once.
    EXPECT_EQ(RangeText(again, QStringLiteral("2026-06-21 00:00:00.000"),
                        QStringLiteral("2026-06-21 23:59:59.999")),
              before);
    // Receptions stored by an earlier run are still recognised, so duplicates are not tracked in
    // memory alone.
    EXPECT_EQ(ArchiveFiles(again, {kSampleLog}).added, 0);
}

// A range holds the beacons received within it, its ends included, numbered
// from 1. The sample's first beacons came at 00:02:17.350, 00:07:17.387,
// 00:12:17.424, 00:17:17.378 and 00:22:17.415 (orventa-decode's CSV of it).
TEST(TelemetryArchiveTest, RangeHoldsTheBeaconsWithinIt) {
    QTemporaryDir dir;
    TelemetryArchive archive;
    ASSERT_EQ(archive.Open(ArchivePath(dir)), QString());
    ASSERT_EQ(ArchiveFiles(archive, {kSampleLog}).added, kSampleBeacons);
    struct Case {
        const char* from;
        const char* to;
        QStringList rowStarts;
    };
    // The first range begins and ends exactly on a beacon and holds three. Moving each end inwards
    // by one millisecond, 387 to 388 and 378 to 377, leaves only the middle one, which becomes
    // number 1: rows are numbered within the range, not within the archive. The last range has no
    // beacons and still gives a header.
    const Case cases[] = {
        {"2026-06-21 00:07:17.387",
         "2026-06-21 00:17:17.378",
         {QStringLiteral("1,2026-06-21 00:07:17.387 UTC"),
          QStringLiteral("2,2026-06-21 00:12:17.424 UTC"),
          QStringLiteral("3,2026-06-21 00:17:17.378 UTC")}},
        {"2026-06-21 00:07:17.388",
         "2026-06-21 00:17:17.377",
         {QStringLiteral("1,2026-06-21 00:12:17.424 UTC")}},
        {"2026-06-20 00:00:00.000",
         "2026-06-21 00:02:17.350",
         {QStringLiteral("1,2026-06-21 00:02:17.350 UTC")}},
        {"2026-06-22 00:00:00.000", "2026-06-22 23:59:59.999", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const QStringList lines =
            QString::fromStdString(
                RangeText(archive, QString::fromLatin1(c.from), QString::fromLatin1(c.to)))
                .split(u'\n');
        // The text ends with a line break, so splitting it leaves an empty piece at the end. Even
        // an empty range has two pieces, the header and that one.
        ASSERT_GE(lines.size(), 2);
        // CsvHeader includes its line break, which the split has removed from the line.
        EXPECT_EQ(lines.first().toStdString(), CsvHeader().substr(0, CsvHeader().size() - 1));
        QStringList starts;
        // Leaves out the header and the empty piece at the end: of five pieces, the three in the
        // middle are rows.
        for (const QString& line : lines.mid(1, lines.size() - 2)) {
            starts << line.section(u',', 0, 1);
        }
        EXPECT_EQ(starts, c.rowStarts);
        EXPECT_TRUE(lines.last().isEmpty());
    }
}

struct RefusedCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;  // 0: no file
};

// A file or folder that cannot be written is said at the start, not at the
// first write; the file keeps what it holds. Run as nobody, whom the
// permissions bind also when the tests run as root.
TEST(TelemetryArchiveTest, ArchiveThatCannotBeWrittenIsRefused) {
    // The second case has a writable file, but SQLite creates its journal beside the database, so
    // a folder that takes no new files is refused too.
    const RefusedCase cases[] = {
        {"read-only file", 0777, 0444},
        {"read-only folder", 0555, 0666},
        {"read-only folder, no file yet", 0555, 0},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // QTemporaryDir makes a folder that only its owner may enter. Without this, the other user
        // would be stopped here and never reach the permissions under test.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString folder = dir.filePath(QStringLiteral("archive"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/archive.sqlite");
        // The archive is filled while everything is still writable, and closed at the end of the
        // block, before its bytes are read for comparison.
        if (c.fileMode != 0) {
            TelemetryArchive archive;
            ASSERT_EQ(archive.Open(path), QString());
            ASSERT_EQ(archive.AddFrames({Frame(testing::ToBytes(testing::KnownBeacon()),
                                               "2026-06-21 10:00:00.000", false, "kiss")}),
                      1);
        }
        QByteArray before;
        if (c.fileMode != 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            before = file.readAll();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.fileMode), 0);
        }
        // Set last, because the steps above still have to create files in the folder.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        // The size limit is left infinite; the helper serves here to run the code as the other
        // user, which the last argument asks for. The outcome comes back as text, with "refused: "
        // marking a refusal by Open as opposed to a failure in the later write.
        const testing::LimitedRun run = testing::RunUnderFileSizeLimit(
            RLIM_INFINITY,
            [&] {
                TelemetryArchive archive;
                const QString reason = archive.Open(path);
                if (!reason.isEmpty()) {
                    return QStringLiteral("refused: ") + reason;
                }
                // Reached only if Open accepted the path. Another beacon at another time, so it
                // could not pass for a duplicate of the stored one.
                const int added =
                    archive.AddFrames({Frame(testing::ToBytes(testing::KnownBeacon(7)),
                                             "2026-06-21 11:00:00.000", false, "kiss")});
                return QStringLiteral("added %1: %2").arg(added).arg(archive.Error());
            },
            true);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        EXPECT_TRUE(run.ran);
        EXPECT_TRUE(run.text.startsWith(QStringLiteral("refused: "))) << run.text.toStdString();
        // The reason has to name what stands in the way: the file if the file itself is read-only,
        // otherwise the folder.
        EXPECT_TRUE(run.text.contains(c.fileMode == 0444 ? path : folder))
            << run.text.toStdString();
        QFile file(path);
        if (c.fileMode != 0) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), before);
        } else {
            // A refused Open leaves no empty file behind.
            EXPECT_FALSE(file.exists());
        }
    }
}

// An archive of a later schema is not touched.
TEST(TelemetryArchiveTest, LaterSchemaIsRefused) {
    QTemporaryDir dir;
    {
        // Peek creates the file with nothing in it but a schema_version of 6, one above the
        // version 5 that this program writes. The query is declared after it and so ends before
        // the connection is removed.
        Peek peek(ArchivePath(dir));
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("peek")));
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER)")));
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO schema_version VALUES (6)")));
    }
    TelemetryArchive archive;
    EXPECT_TRUE(archive.Open(ArchivePath(dir)).contains(QStringLiteral("schema version 6")));
}

}  // namespace
}  // namespace orventa
