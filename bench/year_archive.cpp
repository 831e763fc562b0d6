/*
 * YearArchivePath first looks for an existing file and accepts it only if TelemetryArchive opens
 * it and its schema text equals that of an empty archive created on the spot. Otherwise
 * BuildArchive generates the beacons in order, repeats each one per station with a shifted time,
 * and hands them to the archive in batches. Both routes return the same path, and a failed build
 * returns an empty string. Each archive or database object lives in its own block, so that it is
 * destroyed before its file is read by other means or renamed.
 */
#include "year_archive.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdio>
#include <memory>

#include "archive/telemetry_archive.h"
#include "support/frames.h"

namespace orventa::bench {
namespace {

// A threshold, not an exact size: it is tested after all stations of a beacon are appended. With
// three stations a batch closes after 3,334 beacons, at 10,002 receptions.
constexpr int kBatch = 10000;  // receptions

// The statements of an SQLite file's tables, indexes and views: an archive
// kept from an earlier build of the same schema version may still differ.
QString SchemaText(const QString& path) {
    const QString name = QStringLiteral("schema-of-%1").arg(path);
    QString text;
    {
        // The block ends the life of both db and query before removeDatabase, which Qt requires to
        // be called with no object still using the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral(
                             "SELECT type, name, sql FROM sqlite_master ORDER BY type, name"))) {
            while (query.next()) {
                text += query.value(0).toString() + u' ' + query.value(1).toString() + u' ' +
                        query.value(2).toString() + u'\n';
            }
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return text;
}

// This program's schema: that of a new, empty archive.
QString CurrentSchemaText() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("empty.sqlite"));
    {
        TelemetryArchive archive;
        if (!archive.Open(path).isEmpty()) {
            return {};
        }
    }
    return SchemaText(path);
}

// Builds the archive under a ".part" name and renames it when complete, so
// that an interrupted build is never taken for a finished one.
bool BuildArchive(const QString& path, const QList<YearStation>& stations) {
    const QString part = path + QStringLiteral(".part");
    // Leftovers of an interrupted build go first. SQLite could otherwise take an old journal
    // beside the new file for one to roll back.
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    QElapsedTimer clock;
    clock.start();
    {
        TelemetryArchive archive;
        if (const QString reason = archive.Open(part); !reason.isEmpty()) {
            std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(part), qPrintable(reason));
            return false;
        }
        QList<ArchiveFrame> batch;
        for (int i = 0; i < kYearBeacons; ++i) {
            ArchiveFrame frame;
            frame.bytes = testing::ToBytes(testing::SimulatedBeacon(i));
            frame.source = QStringLiteral("live");
            for (const YearStation& station : stations) {
                frame.rxTime = YearRxTime(i, station.laterSeconds);
                frame.station = station.name;
                batch.append(frame);
            }
            // The second condition writes the last, usually shorter batch: with three stations,
            // 3,234 beacons or 9,702 receptions remain after 149 batches.
            if (batch.size() >= kBatch || i == kYearBeacons - 1) {
                if (archive.AddFrames(batch) != batch.size()) {
                    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(part),
                                 qPrintable(archive.Error()));
                    return false;
                }
                batch.clear();
            }
        }
    }
    if (!QFile::rename(part, path)) {
        std::fprintf(stderr, "cannot rename %s\n", qPrintable(part));
        return false;
    }
    std::fprintf(stderr, "built %s: %d beacons, %lld receptions in %.1f s, %.0f MB\n",
                 qPrintable(path), kYearBeacons,
                 static_cast<long long>(kYearBeacons) * stations.size(), clock.elapsed() / 1e3,
                 QFile(path).size() / 1e6);
    return true;
}

}  // namespace

QString YearRxTime(int i, int laterSeconds) {
    // For example, beacon 1 heard 5 seconds later gives 63 + 5 = 68 seconds, so "2025-01-01
    // 00:01:08.000".
    return QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc())
        .addSecs(static_cast<qint64>(kYearSpacingSeconds) * i + laterSeconds)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString YearArchivePath(const QString& fileName, const QList<YearStation>& stations) {
    // Static, so that all calls share one folder and a later call finds the files an earlier one
    // built.
    static std::unique_ptr<QTemporaryDir> temporary;
    QString folder = qEnvironmentVariable("ORVENTA_BENCH_CACHE");
    if (folder.isEmpty()) {
        if (!temporary) {
            temporary = std::make_unique<QTemporaryDir>();
        }
        folder = temporary->path();
    }
    const QString path = folder + u'/' + fileName;
    // Only the schema is compared, not the stations, so a different station list needs a different
    // file name.
    if (QFile::exists(path)) {
        bool opens = false;
        {
            TelemetryArchive archive;  // of this program's schema version?
            opens = archive.Open(path, false).isEmpty();
        }
        if (opens && SchemaText(path) == CurrentSchemaText()) {
            std::fprintf(stderr, "using %s\n", qPrintable(path));
            return path;
        }
        std::fprintf(stderr, "%s is of another schema: built anew\n", qPrintable(path));
        // QFile::rename does not replace an existing file, so the old archive must be gone before
        // BuildArchive renames the new one.
        QFile::remove(path);
    }
    return BuildArchive(path, stations) ? path : QString();
}

}  // namespace orventa::bench
