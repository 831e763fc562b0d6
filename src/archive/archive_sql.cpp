/*
 * Builds the SQL pieces the archive's statements share and computes the number a frame is known
 * by. Column lists come from loops over the channel numbers, so names and values keep one order. A
 * flag picks the time expression where PostgreSQL and SQLite differ.
 */
#include "archive_sql.h"

#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QSqlError>
#include <QtEndian>
#include <QStringList>
#include <cstddef>

#include "decoding/record_store.h"
#include "telemetry_archive.h"

namespace orventa {

QString SqlErrorReason(const QSqlError& error) {
    // One line for the status line: libpq's texts span several.
    const QString text = error.text().simplified();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

QString ChannelColumns() {
    QStringList columns;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        columns << TelemetryArchive::ChannelColumn(ch);
    }
    return columns.join(QStringLiteral(", "));
}

// Thirteen characters reach to the hour: "2024-05-01 12:34:56.789" becomes "2024-05-01
// 12:00:00.000", the same text the SQLite expressions below produce.
QString HourOf(const QString& time) {
    return time.left(13) + QStringLiteral(":00:00.000");
}

QString HourMeans() {
    QString select = QStringLiteral("SELECT substr(rx_time, 1, 13) || ':00:00.000', count(*)");
    for (int ch = 0; ch < kChannelCount; ++ch) {
        select += QStringLiteral(", avg(%1)").arg(TelemetryArchive::ChannelColumn(ch));
    }
    return select + QStringLiteral(" FROM beacons");
}

QString HourMinimumColumn(int channel) {
    return TelemetryArchive::ChannelColumn(channel) + QStringLiteral("_min");
}

QString HourMaximumColumn(int channel) {
    return TelemetryArchive::ChannelColumn(channel) + QStringLiteral("_max");
}

QString HourRowsInsert(bool postgres) {
    QStringList columns{QStringLiteral("hour"), QStringLiteral("beacons")};
    QStringList values{postgres ? QStringLiteral("date_trunc('hour', rx_time)")
                                : QStringLiteral("substr(rx_time, 1, 13) || ':00:00.000'"),
                       QStringLiteral("count(*)")};
    // Names and expressions grow in the same loop and must keep the same order, as the insert
    // pairs them by position. The aggregates skip NULL while count(*) does not, so a channel
    // without any number in an hour gets NULL there.
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const QString column = TelemetryArchive::ChannelColumn(ch);
        columns << column << HourMinimumColumn(ch) << HourMaximumColumn(ch);
        values << QStringLiteral("avg(%1)").arg(column) << QStringLiteral("min(%1)").arg(column)
               << QStringLiteral("max(%1)").arg(column);
    }
    return QStringLiteral("INSERT INTO beacon_hours (") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(") SELECT ") + values.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM beacons");
}

// The shift to UTC comes first, or the session's time zone would decide the text. SQLite's column
// is that text already.
QString TimeText(const QString& column, bool postgres) {
    return postgres ? QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS')")
                          .arg(column)
                    : column;
}

namespace {

// SHA-256 of OpenSSL, fetched once per thread and its context reused.
class Sha256 {
  public:
    // Either pointer may be null after a failure; Digest tests both, and the free functions accept
    // null.
    Sha256() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context_(EVP_MD_CTX_new()) {}
    ~Sha256() {
        EVP_MD_CTX_free(context_);
        EVP_MD_free(md_);
    }
    // The object owns both pointers, and a copy would free them a second time.
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    bool Digest(const QByteArray& data, unsigned char (&out)[EVP_MAX_MD_SIZE]) {
        unsigned int size = 0;
        // Each step runs only if the one before succeeded; any failure gives false and sends
        // FrameDigest to Qt's hash.
        return md_ != nullptr && context_ != nullptr &&
               EVP_DigestInit_ex2(context_, md_, nullptr) == 1 &&
               EVP_DigestUpdate(context_, data.constData(), static_cast<std::size_t>(data.size())) ==
                   1 &&
               EVP_DigestFinal_ex(context_, out, &size) == 1 && size == 32;
    }

  private:
    EVP_MD* md_;
    EVP_MD_CTX* context_;
};

}  // namespace

qint64 FrameDigest(const QByteArray& frame) {
    // OpenSSL's SHA-256 uses the processor's SHA instructions where there
    // are any: many times faster than QCryptographicHash's, which took half
    // the time of archiving a log that is archived already.
    thread_local Sha256 sha;
    unsigned char digest[EVP_MAX_MD_SIZE];
    if (!sha.Digest(frame, digest)) {
        // The same algorithm, so a frame's number does not depend on which library computed it.
        const QByteArray slow = QCryptographicHash::hash(frame, QCryptographicHash::Sha256);
        return qFromBigEndian<qint64>(slow.constData());
    }
    // The fixed byte order gives the same number on every machine: first bytes 00 00 00 00 00 00
    // 01 02 give 258, and a first byte of 0x80 or more gives a negative number.
    return qFromBigEndian<qint64>(digest);
}

}  // namespace orventa
