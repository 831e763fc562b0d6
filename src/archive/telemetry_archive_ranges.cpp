// Reading the archive: the CSV of a time range, and the frames of one.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <array>
#include <string>

#include "archive_sql.h"
#include "telemetry_archive.h"

namespace orventa {

namespace {

// Written out in slices of about this size.
constexpr std::size_t kSliceSize = 1 << 16;

}  // namespace

// Expects a statement with two positional placeholders, the range's start first and its end
// second. A failure leaves its reason in error_, but success does not clear an older one, so the
// callers empty error_ before they begin.
bool TelemetryArchive::ExecRange(QSqlQuery& query, const QString& statement, const QString& from,
                                 const QString& to) {
    if (!query.prepare(statement)) {
        error_ = SqlErrorReason(query.lastError());
        return false;
    }
    query.bindValue(0, from);
    query.bindValue(1, to);
    if (!query.exec()) {
        error_ = SqlErrorReason(query.lastError());
        return false;
    }
    return true;
}

// Returns false with error_ still empty when the sink refuses a slice: only trouble with the
// archive fills error_, so a caller that needs the difference must remember what its sink
// answered.
bool TelemetryArchive::RangeCsv(const QString& from, const QString& to, const CsvSink& sink,
                                const std::vector<int>& channels) {
    error_.clear();
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) {
        error_ = QStringLiteral("the archive is not open");
        return false;
    }
    QSqlQuery query(db);
    // Lets the driver hand over rows without keeping those already read, which matters for a long
    // range. It has to be set before the query is executed.
    query.setForwardOnly(true);
    if (!ExecRange(query,
                   QStringLiteral("SELECT ") + TimeText(QStringLiteral("rx_time"), postgres_) +
                       QStringLiteral(", ") + ChannelColumns() +
                       QStringLiteral(" FROM beacons WHERE rx_time BETWEEN ? AND ? "
                                      "ORDER BY rx_time, frame_id"),
                   from, to)) {
        return false;
    }
    // The rows the record store's CSV would have, numbered in time order.
    std::array<double, kChannelCount> values{};
    CsvValueMemory memory;
    std::string out = channels.empty() ? CsvHeader() : CsvHeader(channels);
    int number = 0;
    while (query.next()) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            // Column 0 is the reception time, so channel 0 stands in column 1 and channel 5 in
            // column 6. This relies on ChannelColumns() naming the channels in channel order.
            values[static_cast<std::size_t>(ch)] = query.value(1 + ch).toDouble();
        }
        const QString rxTime = query.value(0).toString() + QStringLiteral(" UTC");
        if (channels.empty()) {
            AppendCsvValueRow(out, ++number, rxTime, values, memory);
        } else {
            AppendCsvValueRow(out, ++number, rxTime, values, channels);
        }
        if (out.size() > kSliceSize) {
            if (!sink(out)) {
                return false;
            }
            out.clear();
        }
    }
    // next() returns false at the end of the rows and on a failure alike; only lastError() tells a
    // complete CSV from one cut short.
    if (query.lastError().isValid()) {
        error_ = SqlErrorReason(query.lastError());
        return false;
    }
    // Hands over what is left. An empty range still delivers the header row, and the slice can be
    // empty when the last row has just filled one, so a sink must accept zero bytes.
    return sink(out);
}

// Returns how many beacons the range holds, not how many were visited, or -1 on failure. With 500
// beacons and a limit of 100, the visitor gets the newest 100, oldest first, and the result is
// 500.
qint64 TelemetryArchive::RangeFrames(const QString& from, const QString& to, int limit,
                                     const FrameVisitor& each) {
    error_.clear();
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) {
        error_ = QStringLiteral("the archive is not open");
        return -1;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const auto run = [&](const QString& statement) {
        return ExecRange(query, statement, from, to);
    };
    if (!run(QStringLiteral("SELECT count(*) FROM beacons WHERE rx_time BETWEEN ? AND ?")) ||
        !query.next()) {
        // ExecRange has already set the reason if the statement failed; it is missing only when
        // next() gave no row.
        if (error_.isEmpty()) {
            error_ = SqlErrorReason(query.lastError());
        }
        return -1;
    }
    const qint64 matched = query.value(0).toLongLong();
    query.finish();
    // The inner query sorts downwards so that LIMIT keeps the newest beacons, and the outer one
    // puts them back in time order. arg() fills the lowest placeholder first, so limit goes to %1
    // although %2 stands earlier in the text.
    if (!run(QStringLiteral("SELECT %2, frame FROM (SELECT b.rx_time, b.frame_id, f.frame "
                            "FROM beacons b JOIN frames f ON f.id = b.frame_id "
                            "WHERE b.rx_time BETWEEN ? AND ? "
                            "ORDER BY b.rx_time DESC, b.frame_id DESC LIMIT %1) AS newest "
                            "ORDER BY rx_time, frame_id")
                 .arg(limit)
                 .arg(TimeText(QStringLiteral("rx_time"), postgres_)))) {
        return -1;
    }
    while (query.next()) {
        each(query.value(0).toString(), query.value(1).toByteArray());
    }
    if (query.lastError().isValid()) {
        error_ = SqlErrorReason(query.lastError());
        return -1;
    }
    return matched;
}

}  // namespace orventa
