#include "telemetry_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

#include "archive_sql.h"
#include "decoding/beacon_decoder.h"
#include "decoding/channel_catalogue.h"

namespace orventa {

namespace {

QString ConnectionName() {
    static std::atomic<int> next{0};
    return QStringLiteral("orventa-archive-%1").arg(next++);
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
        error_ = SqlErrorReason(query.lastError());
        return false;
    }
    return true;
}

QString TelemetryArchive::Type(const char* sqlite, const char* postgresql) const {
    return QString::fromLatin1(postgres_ ? postgresql : sqlite);
}

bool TelemetryArchive::IsOpen() const {
    return QSqlDatabase::contains(connection_) &&
           QSqlDatabase::database(connection_, false).isOpen();
}

void TelemetryArchive::Close() {
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
    }
}

QString TelemetryArchive::Open(const QString& path, bool forWriting) {
    ArchiveTarget target;
    target.path = path;
    return Open(target, forWriting);
}

QString TelemetryArchive::Open(const ArchiveTarget& target, bool forWriting) {
    error_.clear();
    postgres_ = target.kind == ArchiveTarget::Kind::Postgresql;
    const QString driver = postgres_ ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
    if (!postgres_) {
        const QFileInfo file(target.path);
        const QString folder = file.absolutePath();
        if (!QDir().mkpath(folder)) {
            return error_ = QStringLiteral("cannot create the folder %1").arg(folder);
        }
        if (forWriting) {
            // SQLite would open such a file read-only and fail only at the
            // first write; the journal needs the folder.
            if (file.exists() && !file.isWritable()) {
                return error_ = QStringLiteral("%1 cannot be written").arg(target.path);
            }
            if (!QFileInfo(folder).isWritable()) {
                return error_ = QStringLiteral("the folder %1 cannot be written").arg(folder);
            }
        } else if (!file.exists()) {
            return error_ = QStringLiteral("%1 does not exist").arg(target.path);
        }
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection_);
    if (!db.isValid()) {
        return error_ = postgres_ ? QStringLiteral(
                                        "the Qt SQL driver for PostgreSQL (QPSQL) is missing; on "
                                        "Debian it is the package libqt6sql6-psql")
                                  : QStringLiteral(
                                        "the Qt SQL driver for SQLite (QSQLITE) is missing; on "
                                        "Debian it is the package libqt6sql6-sqlite");
    }
    if (postgres_) {
        // No password here: libpq reads ~/.pgpass or PGPASSWORD itself.
        db.setHostName(target.host);
        if (target.port >= 0) {
            db.setPort(target.port);
        }
        db.setUserName(target.user);
        db.setDatabaseName(target.database);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        db.setDatabaseName(target.path);
        db.setConnectOptions(forWriting ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000")
                                        : QStringLiteral("QSQLITE_OPEN_READONLY;"
                                                         "QSQLITE_BUSY_TIMEOUT=10000"));
    }
    if (!db.open()) {
        return error_ = SqlErrorReason(db.lastError());
    }
    // PostgreSQL's notices ("… already exists, skipping") would go to the
    // terminal; its warnings and errors come as errors of the statements.
    if (postgres_ && !Exec(QStringLiteral("SET client_min_messages TO warning"))) {
        db.close();
        return error_;
    }
    if (!postgres_ && !Exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        db.close();
        return error_;
    }
    const QString name = postgres_ ? target.Describe() : target.path;
    if (const QString reason = BringUpToDate(name, forWriting); !reason.isEmpty()) {
        db.close();
        return reason;
    }
    return {};
}

int TelemetryArchive::AddFrames(const QList<ArchiveFrame>& batch) {
    error_.clear();
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) {
        error_ = QStringLiteral("the archive is not open");
        return -1;
    }
    if (!db.transaction()) {
        error_ = SqlErrorReason(db.lastError());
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
        frame.prepare(QStringLiteral("INSERT INTO frames (rx_time, station, source, frame) "
                                     "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING id")) &&
        beacon.prepare(beaconInsert);
    const auto fail = [&](const QSqlQuery& query) {
        error_ = SqlErrorReason(query.lastError());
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
    QSet<QString> hours;  // of the new beacons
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
        if (!frame.next()) {
            if (frame.lastError().isValid()) {
                return fail(frame);
            }
            continue;  // the same bytes at the same time
        }
        const QVariant id = frame.value(0);
        frame.finish();
        ++added;
        if (!DecodeBeacon(item.bytes, values)) {
            continue;
        }
        beacon.bindValue(0, id);
        beacon.bindValue(1, item.rxTime);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            beacon.bindValue(2 + ch, values[static_cast<std::size_t>(ch)]);
        }
        if (!beacon.exec()) {
            return fail(beacon);
        }
        hours.insert(HourOf(item.rxTime));
    }
    if (!hours.isEmpty()) {
        // Writers of one PostgreSQL database take turns here, so that the
        // last one to commit counts the beacons of all.
        QSqlQuery drop(db);
        QSqlQuery made(db);
        if ((postgres_ && !Exec(QStringLiteral("SELECT pg_advisory_xact_lock(2036551780)"))) ||
            !drop.prepare(QStringLiteral("DELETE FROM beacon_hours WHERE hour = ?")) ||
            !made.prepare(HourRowsInsert() +
                          QStringLiteral(" WHERE rx_time BETWEEN ? AND ? GROUP BY 1"))) {
            if (!error_.isEmpty()) {
                db.rollback();
                return -1;
            }
            return fail(drop.lastError().isValid() ? drop : made);
        }
        for (const QString& hour : hours) {
            drop.bindValue(0, hour);
            made.bindValue(0, hour);
            made.bindValue(1, hour.left(13) + QStringLiteral(":59:59.999"));
            if (!drop.exec()) {
                return fail(drop);
            }
            if (!made.exec()) {
                return fail(made);
            }
        }
    }
    if (!db.commit()) {
        error_ = SqlErrorReason(db.lastError());
        db.rollback();
        return -1;
    }
    return added;
}

}  // namespace orventa
