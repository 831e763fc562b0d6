// The archive in a PostgreSQL database read back by range: the same CSV as
// from an SQLite file and from the log itself, and "Open from archive…".

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <ostream>
#include <string>

#include "archive/archive_import.h"
#include "archive/archive_load.h"
#include "archive/archive_target.h"
#include "archive/postgres_archive_fixture.h"
#include "archive/telemetry_archive.h"
#include "outputs/csv_export.h"
#include "decoding/in_memory_main_window.h"
#include "support/qt_printers.h"

namespace orventa {
namespace {

using namespace postgres_archive_tests;

// What a range of the archive should print, taken from orventa-decode's CSV
// of the log: the header and the rows whose time lies in the range, numbered
// anew from 1.
QByteArray RangeOfLogCsv(const QByteArray& logCsv, const QString& from, const QString& to) {
    const QList<QByteArray> lines = Lines(logCsv);
    QByteArray out = lines.value(0) + '\n';
    int number = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QList<QByteArray> fields = lines[i].split(',');
        const QString time = QString::fromLatin1(fields.value(1)).chopped(4);  // " UTC"
        if (time >= from && time <= to) {
            fields[0] = QByteArray::number(++number);
            out += fields.join(',') + '\n';
        }
    }
    return out;
}

// The time of row n (from 1) of orventa-decode's CSV, without " UTC".
QString RowTime(const QByteArray& csv, int n) {
    return QString::fromLatin1(Lines(csv).value(n).split(',').value(1)).chopped(4);
}

// The archive time ms milliseconds later.
QString Shifted(const QString& time, int ms) {
    const QString form = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    QDateTime t = QDateTime::fromString(time, form);
    t.setTimeZone(QTimeZone::utc());
    return t.addMSecs(ms).toString(form);
}

QByteArray RangeCsv(TelemetryArchive& archive, const QString& from, const QString& to) {
    std::string text;
    EXPECT_TRUE(archive.RangeCsv(from, to, [&](const std::string& slice) {
        text += slice;
        return true;
    })) << archive.Error().toStdString();
    return QByteArray::fromStdString(text);
}

// The log archived into PostgreSQL prints, for any range, the bytes the
// SQLite archive prints and those orventa-decode prints for the log's rows
// of that range; the same receptions again, from the log or from the
// export (times to the second), add nothing.
TEST_F(PostgresArchiveTest, LogGivesTheSameCsvAsSqliteAndTheProgram) {
    QTemporaryDir home;
    const ProgramRun direct = RunDecode({kSampleLog}, home.path());
    ASSERT_EQ(direct.exitCode, 0) << direct.err.toStdString();
    ASSERT_EQ(Lines(direct.out).size(), kSampleBeacons + 1);

    const ArchiveTarget target = NewTarget(QStringLiteral("log_csv"));
    TelemetryArchive postgres;
    ASSERT_EQ(postgres.Open(target), QString());
    EXPECT_EQ(postgres.SchemaVersion(), TelemetryArchive::kSchemaVersion);
    const ArchiveImportResult first = ArchiveFiles(postgres, {kSampleLog});
    EXPECT_EQ(first.error, QString());
    EXPECT_EQ(first.read, kSampleBeacons);
    EXPECT_EQ(first.added, kSampleBeacons);

    QTemporaryDir dir;
    TelemetryArchive sqlite;
    ASSERT_EQ(sqlite.Open(dir.filePath(QStringLiteral("archive.sqlite"))), QString());
    ASSERT_EQ(ArchiveFiles(sqlite, {kSampleLog}).added, kSampleBeacons);

    struct RangeCase {
        const char* name;
        QString from;
        QString to;
        int rows;  // beacons in the range
    };
    const RangeCase cases[] = {
        {"whole day", QStringLiteral("2026-06-21 00:00:00.000"),
         QStringLiteral("2026-06-21 23:59:59.999"), kSampleBeacons},
        {"06:00 to 12:00", QStringLiteral("2026-06-21 06:00:00.000"),
         QStringLiteral("2026-06-21 12:00:00.000"), 72},
        {"from the 10th beacon's time to the 20th's, both included", RowTime(direct.out, 10),
         RowTime(direct.out, 20), 11},
        {"a millisecond inside both ends", Shifted(RowTime(direct.out, 10), 1),
         Shifted(RowTime(direct.out, 20), -1), 9},
        {"the next day", QStringLiteral("2026-06-22 00:00:00.000"),
         QStringLiteral("2026-06-22 23:59:59.999"), 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = RangeOfLogCsv(direct.out, c.from, c.to);
        ASSERT_EQ(Lines(expected).size(), c.rows + 1) << "the case itself is wrong";
        const QByteArray fromPostgres = RangeCsv(postgres, c.from, c.to);
        EXPECT_EQ(fromPostgres, expected);
        EXPECT_EQ(fromPostgres, RangeCsv(sqlite, c.from, c.to));
    }
    // The whole day is the program's output itself.
    EXPECT_EQ(RangeCsv(postgres, QStringLiteral("2026-06-21 00:00:00.000"),
                       QStringLiteral("2026-06-21 23:59:59.999")),
              direct.out);

    for (const QString& again : {kSampleLog, kSampleExport}) {
        SCOPED_TRACE(again.toStdString());
        const ArchiveImportResult second = ArchiveFiles(postgres, {again});
        EXPECT_EQ(second.error, QString());
        EXPECT_EQ(second.read, kSampleBeacons);
        EXPECT_EQ(second.added, 0);
    }
    const QString db = target.database;
    EXPECT_EQ(Value(db, QStringLiteral("SELECT count(*) FROM frames")).toInt(), kSampleBeacons);
    EXPECT_EQ(Value(db, QStringLiteral("SELECT count(*) FROM beacons")).toInt(), kSampleBeacons);
    // The view for dashboards works in PostgreSQL too, its time a time with
    // its zone, which time filters compare through the index.
    EXPECT_EQ(Value(db, QStringLiteral("SELECT count(*) FROM beacon_view WHERE source = 'kiss' "
                                       "AND time >= TIMESTAMP '2026-06-21 00:00:00' AND "
                                       "time < TIMESTAMP '2026-06-22 00:00:00'"))
                  .toInt(),
              kSampleBeacons);
    EXPECT_EQ(Value(db, QStringLiteral("SELECT pg_typeof(time)::text FROM beacon_view LIMIT 1"))
                  .toString(),
              QStringLiteral("timestamp with time zone"));
}

// "Open from archive…" on PostgreSQL: a range's beacons come back as the
// program decodes them from the log, and with room for fewer, the newest.
TEST_F(PostgresArchiveTest, OpenFromArchiveLoadsTheRangeAndTheNewest) {
    QTemporaryDir home;
    const ProgramRun direct = RunDecode({kSampleLog}, home.path());
    ASSERT_EQ(direct.exitCode, 0) << direct.err.toStdString();
    const ArchiveTarget target = NewTarget(QStringLiteral("open_range"));
    {
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(target), QString());
        ASSERT_EQ(ArchiveFiles(archive, {kSampleLog}).added, kSampleBeacons);
    }
    TelemetryArchive reader;
    ASSERT_EQ(reader.Open(target, false), QString());

    RecordStore store;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    ASSERT_TRUE(LoadArchiveRange(store, window, reader, QStringLiteral("2026-06-21 06:00:00.000"),
                                 QStringLiteral("2026-06-21 11:59:59.999")));
    EXPECT_EQ(window.statusText, QStringLiteral("72 beacons loaded from the archive, 2026-06-21 "
                                                "06:00:00 to 2026-06-21 11:59:59 UTC"));
    ASSERT_EQ(store.RecordCount, 72);
    // Records 73 (06:02) to 144 (11:57) of the log, renumbered from 1.
    const QList<QByteArray> logRows = Lines(direct.out);
    for (int n = 1; n <= store.RecordCount; ++n) {
        std::string row;
        AppendCsvValueRow(row, store, n);
        const QByteArray loaded = QByteArray::fromStdString(row).trimmed();
        ASSERT_EQ(loaded.mid(loaded.indexOf(',')),
                  logRows[72 + n].mid(logRows[72 + n].indexOf(',')))
            << n;
    }

    // With room for five, the newest five, oldest first.
    QStringList times;
    EXPECT_EQ(reader.RangeFrames(QStringLiteral("2026-06-21 00:00:00.000"),
                                 QStringLiteral("2026-06-21 23:59:59.999"), 5,
                                 [&](const QString& time, const QByteArray& frame) {
                                     times << time;
                                     EXPECT_EQ(frame.size(), 239);
                                 }),
              kSampleBeacons);
    QStringList newest;
    for (int n = kSampleBeacons - 4; n <= kSampleBeacons; ++n) {
        newest << RowTime(direct.out, n);
    }
    EXPECT_EQ(times, newest);
}

}  // namespace
}  // namespace orventa
