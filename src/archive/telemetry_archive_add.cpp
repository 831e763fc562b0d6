// Writing into the archive: each reception once, each beacon once however
// many stations heard it, and the hours of the new beacons anew.

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <array>

#include "archive_sql.h"
#include "archive_time.h"
#include "decoding/beacon_decoder.h"
#include "decoding/channel_catalogue.h"
#include "telemetry_archive.h"

namespace orventa {

namespace {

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


}  // namespace

bool TelemetryArchive::BeginWriting() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (postgres_) {
        // Writers of one database take turns, so that each finds the
        // beacons the others wrote before it.
        if (!db.transaction()) {
            error_ = SqlErrorReason(db.lastError());
            return false;
        }
        if (!Exec(QStringLiteral("SELECT pg_advisory_xact_lock(2036551780)"))) {
            db.rollback();
            return false;
        }
        return true;
    }
    // The write lock at once: two writers that both read first could not
    // both go on to write.
    return Exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool TelemetryArchive::RefreshHours(const QSet<QString>& hours) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery drop(db);
    QSqlQuery mean(db);
    if (!drop.prepare(QStringLiteral("DELETE FROM beacon_hours WHERE hour = ?")) ||
        !mean.prepare(HourRowsInsert(postgres_) +
                      QStringLiteral(" WHERE rx_time BETWEEN ? AND ? GROUP BY 1"))) {
        error_ = SqlErrorReason(drop.lastError().isValid() ? drop.lastError() : mean.lastError());
        return false;
    }
    for (const QString& hour : hours) {
        drop.bindValue(0, hour);
        mean.bindValue(0, hour);
        mean.bindValue(1, hour.left(13) + QStringLiteral(":59:59.999"));
        if (!drop.exec()) {
            error_ = SqlErrorReason(drop.lastError());
            return false;
        }
        if (!mean.exec()) {
            error_ = SqlErrorReason(mean.lastError());
            return false;
        }
    }
    return true;
}

int TelemetryArchive::AddFrames(const QList<ArchiveFrame>& batch) {
    error_.clear();
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) {
        error_ = QStringLiteral("the archive is not open");
        return -1;
    }
    // Every time first: a frame whose time cannot be read goes nowhere.
    std::vector<Offered> offered;
    offered.reserve(static_cast<std::size_t>(batch.size()));
    for (const ArchiveFrame& item : batch) {
        const std::optional<qint64> ms = ArchiveTimeMilliseconds(item.rxTime);
        if (!ms) {
            error_ = QStringLiteral("a frame's time is not of the archive's form: %1").arg(item.rxTime);
            return -1;
        }
        offered.push_back({&item, *ms, FrameDigest(item.bytes)});
    }
    if (!BeginWriting()) {
        return -1;
    }
    const auto fail = [&](const QSqlQuery& query) {
        error_ = SqlErrorReason(query.lastError());
        db.rollback();
        return -1;
    };
    // The receptions already archived around the batch's times, by digest:
    // no writer adds any while this transaction runs.
    ReceptionsByDigest known;
    if (!ReadReceptionsAround(offered, known)) {
        db.rollback();
        return -1;
    }
    QSqlQuery frame(db);
    QSqlQuery reception(db);
    QSqlQuery beacon(db);
    // Prepared when the first new reception comes: a batch that is all
    // archived already (a log opened again) prepares nothing.
    bool prepared = false;
    const auto prepare = [&]() -> QSqlQuery* {
        QString beaconInsert = QStringLiteral("INSERT INTO beacons (frame_id, rx_time, ") +
                               ChannelColumns() + QStringLiteral(") VALUES (?, ?");
        for (int ch = 0; ch < kChannelCount; ++ch) {
            beaconInsert += QStringLiteral(", ?");
        }
        beaconInsert += u')';
        if (!frame.prepare(QStringLiteral("INSERT INTO frames (rx_time, digest, frame) "
                                          "VALUES (?, ?, ?) RETURNING id"))) {
            return &frame;
        }
        if (!reception.prepare(QStringLiteral("INSERT INTO receptions (frame_id, rx_time, station, "
                                              "source, digest) VALUES (?, ?, ?, ?, ?) "
                                              "ON CONFLICT DO NOTHING"))) {
            return &reception;
        }
        if (!beacon.prepare(beaconInsert)) {
            return &beacon;
        }
        prepared = true;
        return nullptr;
    };
    int added = 0;
    std::array<double, kChannelCount> values{};
    QSet<QString> hours;  // of the new beacons
    for (const Offered& offer : offered) {
        const ArchiveFrame& item = *offer.item;
        // An unknown station is an empty name, not NULL: the unique key
        // holds it.
        const QString station = item.station.isEmpty() ? QStringLiteral("") : item.station;
        std::vector<KnownReception>& same = known[offer.digest];
        const qint64 second = offer.ms - offer.ms % 1000;
        bool heard = false;
        qint64 frameId = -1;
        for (const KnownReception& k : same) {
            const bool stations = station.isEmpty() || k.station.isEmpty() || k.station == station;
            // A time known to the second covers all of it.
            const bool sameTime = item.wholeSecond
                                      ? k.ms >= second && k.ms <= second + 999
                                      : k.ms == offer.ms || (k.satnogs && k.ms == second);
            if (stations && sameTime) {
                heard = true;
                break;
            }
            // Within the stations' spread of clocks: the same beacon.
            const qint64 end = item.wholeSecond ? offer.ms + 999 : offer.ms;
            if (frameId < 0 && k.ms >= offer.ms - sameBeaconMs_ && k.ms <= end + sameBeaconMs_) {
                frameId = k.frameId;
            }
        }
        if (heard) {
            continue;
        }
        if (!prepared) {
            if (const QSqlQuery* failed = prepare(); failed != nullptr) {
                return fail(*failed);
            }
        }
        const bool newBeacon = frameId < 0;
        if (newBeacon) {
            frame.bindValue(0, item.rxTime);
            frame.bindValue(1, offer.digest);
            frame.bindValue(2, item.bytes);
            if (!frame.exec() || !frame.next()) {
                return fail(frame);
            }
            frameId = frame.value(0).toLongLong();
            frame.finish();
        }
        reception.bindValue(0, frameId);
        reception.bindValue(1, item.rxTime);
        reception.bindValue(2, station);
        reception.bindValue(3, item.source);
        reception.bindValue(4, offer.digest);
        if (!reception.exec()) {
            return fail(reception);
        }
        same.push_back({frameId, offer.ms, station, item.source == u"satnogs"});
        ++added;
        if (!newBeacon || !DecodeBeacon(item.bytes, values)) {
            continue;
        }
        beacon.bindValue(0, frameId);
        beacon.bindValue(1, item.rxTime);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            beacon.bindValue(2 + ch, values[static_cast<std::size_t>(ch)]);
        }
        if (!beacon.exec()) {
            return fail(beacon);
        }
        hours.insert(HourOf(item.rxTime));
    }
    if (!hours.isEmpty() && !RefreshHours(hours)) {
        db.rollback();
        return -1;
    }
    if (!db.commit()) {
        error_ = SqlErrorReason(db.lastError());
        db.rollback();
        return -1;
    }
    return added;
}

bool TelemetryArchive::ReadReceptionsAround(const std::vector<Offered>& offered,
                                            ReceptionsByDigest& known) {
    std::vector<qint64> times;
    times.reserve(offered.size());
    for (const Offered& offer : offered) {
        times.push_back(offer.ms);
    }
    std::sort(times.begin(), times.end());
    QSqlQuery read(QSqlDatabase::database(connection_, false));
    read.setForwardOnly(true);
    // Times as milliseconds since 1970 and the source as a flag: numbers
    // cost the driver no texts to convert (a log opened again reads one
    // reception of every frame).
    const QString milliseconds =
        postgres_ ? QStringLiteral("(extract(epoch FROM rx_time) * 1000)::bigint")
                  : QStringLiteral("CAST(round((julianday(rx_time) - 2440587.5) * 86400000) "
                                   "AS INTEGER)");
    if (!read.prepare(QStringLiteral("SELECT frame_id, digest, ") + milliseconds +
                      QStringLiteral(", station, source = 'satnogs' FROM receptions WHERE "
                                     "rx_time BETWEEN ? AND ?"))) {
        error_ = SqlErrorReason(read.lastError());
        return false;
    }
    // The times in runs of at most an hour, each read once with the spread
    // of clocks and a second on either side: a batch years apart reads its
    // runs, not the years between.
    constexpr qint64 kRun = 3600 * 1000;
    const qint64 margin = sameBeaconMs_ + 1000;
    std::size_t first = 0;
    while (first < times.size()) {
        std::size_t last = first;
        while (last + 1 < times.size() && times[last + 1] - times[first] <= kRun) {
            ++last;
        }
        read.bindValue(0, ArchiveTimeText(times[first] - margin));
        read.bindValue(1, ArchiveTimeText(times[last] + margin));
        if (!read.exec()) {
            error_ = SqlErrorReason(read.lastError());
            return false;
        }
        while (read.next()) {
            const QVariant ms = read.value(2);
            if (ms.isNull()) {
                error_ = QStringLiteral("the archive holds a reception time of another form");
                return false;
            }
            known[read.value(1).toLongLong()].push_back({read.value(0).toLongLong(),
                                                         ms.toLongLong(), read.value(3).toString(),
                                                         read.value(4).toBool()});
        }
        if (read.lastError().isValid()) {
            error_ = SqlErrorReason(read.lastError());
            return false;
        }
        read.finish();
        first = last + 1;
    }
    return true;
}

}  // namespace orventa
