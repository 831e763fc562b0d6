#include "telemetry_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <string>

#include "decoding/beacon_decoder.h"
#include "decoding/channel_catalogue.h"

namespace orventa {

namespace {

// Written out in slices of about this size.
constexpr std::size_t kSliceSize = 1 << 16;

QString Reason(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown SQLite error") : text;
}

QString ConnectionName() {
    static std::atomic<int> next{0};
    return QStringLiteral("orventa-archive-%1").arg(next++);
}

// The 101 channel columns, comma separated, in channel order.
QString ChannelColumns() {
    QStringList columns;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        columns << TelemetryArchive::ChannelColumn(ch);
    }
    return columns.join(QStringLiteral(", "));
}

// The channels of a beacon frame, or false for any other frame.
bool DecodeBeacon(const QByteArray& bytes, std::array<double, kChannelCount>& values) {
    if (bytes.size() != kBeaconFrameLength) {
        return false;
    }
    FrameBuffer frame{};  // positions 1 to 239 hold the frame
    std::copy(bytes.begin(), bytes.end(), frame.begin() + 1);
    if (frame[kFrameTypePosition] != kBeaconFrameType) {
        return false;
    }
    DecodeChannels(frame, values);
    return true;
}

// The first and last millisecond of the second a time lies in.
QString SecondStart(const QString& time) {
    return time.left(19) + QStringLiteral(".000");
}
QString SecondEnd(const QString& time) {
    return time.left(19) + QStringLiteral(".999");
}

}  // namespace

TelemetryArchive::TelemetryArchive() : connection_(ConnectionName()) {}

TelemetryArchive::~TelemetryArchive() {
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

QString TelemetryArchive::ChannelColumn(int channel) {
    // The caption in lower case, every run of other characters one "_".
    QString name = QStringLiteral("c%1_").arg(channel, 3, 10, QLatin1Char('0'));
    bool gap = false;
    for (const char* c = Channel(channel).caption; *c != '\0'; ++c) {
        const char lower = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            if (gap && !name.endsWith(u'_')) {
                name += u'_';
            }
            name += QLatin1Char(lower);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

bool TelemetryArchive::Exec(const QString& statement) {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(statement)) {
        error_ = Reason(query.lastError());
        return false;
    }
    return true;
}

// Each version's step from the one before. A later version adds its own
// case; an archive is brought up to date one step after the other.
bool TelemetryArchive::Migrate(int toVersion) {
    switch (toVersion) {
        case 1: {
            QString beacons = QStringLiteral(
                "CREATE TABLE beacons (frame_id INTEGER PRIMARY KEY REFERENCES frames(id), "
                "rx_time TEXT NOT NULL");
            for (int ch = 0; ch < kChannelCount; ++ch) {
                beacons += QStringLiteral(", ") + ChannelColumn(ch) + QStringLiteral(" REAL");
            }
            beacons += u')';
            if (!Exec(QStringLiteral(
                    "CREATE TABLE frames (id INTEGER PRIMARY KEY, rx_time TEXT NOT NULL, "
                    "station TEXT, source TEXT NOT NULL CHECK (source IN ('live', 'kiss', "
                    "'satnogs')), frame BLOB NOT NULL, UNIQUE (rx_time, frame))")) ||
                !Exec(beacons) ||
                !Exec(QStringLiteral("CREATE INDEX beacons_rx_time ON beacons (rx_time)")) ||
                !Exec(QStringLiteral("CREATE TABLE channels (column_name TEXT PRIMARY KEY, "
                                     "channel INTEGER NOT NULL UNIQUE, caption TEXT NOT NULL, "
                                     "unit TEXT NOT NULL)"))) {
                return false;
            }
            QSqlQuery insert(QSqlDatabase::database(connection_, false));
            insert.prepare(QStringLiteral("INSERT INTO channels VALUES (?, ?, ?, ?)"));
            for (int ch = 0; ch < kChannelCount; ++ch) {
                insert.bindValue(0, ChannelColumn(ch));
                insert.bindValue(1, ch);
                insert.bindValue(2, QString::fromLatin1(Channel(ch).caption).trimmed());
                insert.bindValue(3, QString::fromLatin1(Channel(ch).unit));
                if (!insert.exec()) {
                    error_ = Reason(insert.lastError());
                    return false;
                }
            }
            return true;
        }
        default:
            error_ = QStringLiteral("no step to schema version %1").arg(toVersion);
            return false;
    }
}

QString TelemetryArchive::Open(const QString& path, bool forWriting) {
    error_.clear();
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!QDir().mkpath(folder)) {
        return error_ = QStringLiteral("cannot create the folder %1").arg(folder);
    }
    if (forWriting) {
        // SQLite would open such a file read-only and fail only at the first
        // write; the journal needs the folder.
        if (file.exists() && !file.isWritable()) {
            return error_ = QStringLiteral("%1 cannot be written").arg(path);
        }
        if (!QFileInfo(folder).isWritable()) {
            return error_ = QStringLiteral("the folder %1 cannot be written").arg(folder);
        }
    } else if (!file.exists()) {
        return error_ = QStringLiteral("%1 does not exist").arg(path);
    }
    QSqlDatabase db = QSqlDatabase::contains(connection_)
                          ? QSqlDatabase::database(connection_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid()) {
        return error_ = QStringLiteral(
                   "the Qt SQL driver for SQLite (QSQLITE) is missing; on "
                   "Debian it is the package libqt6sql6-sqlite");
    }
    db.close();
    db.setDatabaseName(path);
    db.setConnectOptions(forWriting ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000")
                                    : QStringLiteral("QSQLITE_OPEN_READONLY;"
                                                     "QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        return error_ = Reason(db.lastError());
    }
    if (!Exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        return error_;
    }
    int version = SchemaVersion();
    if (!error_.isEmpty()) {
        return error_;
    }
    if (version > kSchemaVersion) {
        return error_ = QStringLiteral("%1 holds schema version %2, newer than this program's %3")
                            .arg(path)
                            .arg(version)
                            .arg(kSchemaVersion);
    }
    while (version < kSchemaVersion) {
        if (!forWriting) {
            return error_ = QStringLiteral("%1 holds no archive of schema version %2")
                                .arg(path)
                                .arg(kSchemaVersion);
        }
        const bool stepped =
            db.transaction() &&
            Exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) &&
            Migrate(version + 1) && Exec(QStringLiteral("DELETE FROM schema_version")) &&
            Exec(QStringLiteral("INSERT INTO schema_version VALUES (%1)").arg(version + 1)) &&
            db.commit();
        if (!stepped) {
            if (error_.isEmpty()) {
                error_ = Reason(db.lastError());
            }
            db.rollback();
            return error_;
        }
        ++version;
    }
    return {};
}

int TelemetryArchive::SchemaVersion() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) {
        return 0;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                   "name = 'schema_version'")) ||
        !query.next()) {
        error_ = Reason(query.lastError());
        return 0;
    }
    if (query.value(0).toInt() == 0) {
        return 0;
    }
    if (!query.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !query.next()) {
        error_ = Reason(query.lastError());
        return 0;
    }
    return query.value(0).toInt();
}

int TelemetryArchive::AddFrames(const QList<ArchiveFrame>& batch) {
    error_.clear();
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) {
        error_ = QStringLiteral("the archive is not open");
        return -1;
    }
    if (!db.transaction()) {
        error_ = Reason(db.lastError());
        return -1;
    }
    QSqlQuery inSecond(db);
    QSqlQuery fromExport(db);
    QSqlQuery frame(db);
    QSqlQuery beacon(db);
    QString beaconInsert = QStringLiteral("INSERT INTO beacons (frame_id, rx_time, ") +
                           ChannelColumns() + QStringLiteral(") VALUES (?, ?");
    for (int ch = 0; ch < kChannelCount; ++ch) {
        beaconInsert += QStringLiteral(", ?");
    }
    beaconInsert += u')';
    const bool prepared =
        inSecond.prepare(QStringLiteral("SELECT 1 FROM frames WHERE rx_time BETWEEN ? AND ? "
                                        "AND frame = ? LIMIT 1")) &&
        fromExport.prepare(QStringLiteral("SELECT 1 FROM frames WHERE rx_time = ? AND "
                                          "source = 'satnogs' AND frame = ? LIMIT 1")) &&
        frame.prepare(QStringLiteral("INSERT OR IGNORE INTO frames (rx_time, station, source, "
                                     "frame) VALUES (?, ?, ?, ?)")) &&
        beacon.prepare(beaconInsert);
    const auto fail = [&](const QSqlQuery& query) {
        error_ = Reason(query.lastError());
        db.rollback();
        return -1;
    };
    if (!prepared) {
        for (const QSqlQuery* query : {&inSecond, &fromExport, &frame, &beacon}) {
            if (query->lastError().isValid()) {
                return fail(*query);
            }
        }
    }
    int added = 0;
    std::array<double, kChannelCount> values{};
    for (const ArchiveFrame& item : batch) {
        // A time to the second only covers the whole second.
        QSqlQuery& same = item.wholeSecond ? inSecond : fromExport;
        if (item.wholeSecond) {
            inSecond.bindValue(0, SecondStart(item.rxTime));
            inSecond.bindValue(1, SecondEnd(item.rxTime));
            inSecond.bindValue(2, item.bytes);
        } else {
            fromExport.bindValue(0, SecondStart(item.rxTime));
            fromExport.bindValue(1, item.bytes);
        }
        if (!same.exec()) {
            return fail(same);
        }
        const bool known = same.next();
        same.finish();
        if (known) {
            continue;
        }
        frame.bindValue(0, item.rxTime);
        frame.bindValue(1, item.station.isEmpty() ? QVariant() : QVariant(item.station));
        frame.bindValue(2, item.source);
        frame.bindValue(3, item.bytes);
        if (!frame.exec()) {
            return fail(frame);
        }
        if (frame.numRowsAffected() != 1) {
            continue;  // the same bytes at the same time
        }
        ++added;
        if (!DecodeBeacon(item.bytes, values)) {
            continue;
        }
        beacon.bindValue(0, frame.lastInsertId());
        beacon.bindValue(1, item.rxTime);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            beacon.bindValue(2 + ch, values[static_cast<std::size_t>(ch)]);
        }
        if (!beacon.exec()) {
            return fail(beacon);
        }
    }
    if (!db.commit()) {
        error_ = Reason(db.lastError());
        db.rollback();
        return -1;
    }
    return added;
}

bool TelemetryArchive::RangeCsv(const QString& from, const QString& to, const CsvSink& sink) {
    error_.clear();
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) {
        error_ = QStringLiteral("the archive is not open");
        return false;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT rx_time, ") + ChannelColumns() +
                       QStringLiteral(" FROM beacons WHERE rx_time BETWEEN ? AND ? "
                                      "ORDER BY rx_time, frame_id"))) {
        error_ = Reason(query.lastError());
        return false;
    }
    query.bindValue(0, from);
    query.bindValue(1, to);
    if (!query.exec()) {
        error_ = Reason(query.lastError());
        return false;
    }
    // The rows the record store's CSV would have, numbered in time order.
    std::array<double, kChannelCount> values{};
    CsvValueMemory memory;
    std::string out = CsvHeader();
    int number = 0;
    while (query.next()) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            values[static_cast<std::size_t>(ch)] = query.value(1 + ch).toDouble();
        }
        AppendCsvValueRow(out, ++number, query.value(0).toString() + QStringLiteral(" UTC"),
                          values, memory);
        if (out.size() > kSliceSize) {
            if (!sink(out)) {
                return false;
            }
            out.clear();
        }
    }
    if (query.lastError().isValid()) {
        error_ = Reason(query.lastError());
        return false;
    }
    return sink(out);
}

}  // namespace orventa
