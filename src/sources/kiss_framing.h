#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <cstring>

#include "decoding/record_store.h"

namespace orventa {

inline constexpr char kFend = '\xC0';   // frame delimiter
inline constexpr char kFesc = '\xDB';   // escape lead
inline constexpr char kTfend = '\xDC';  // after FESC: a data byte 0xC0
inline constexpr char kTfesc = '\xDD';  // after FESC: a data byte 0xDB
inline constexpr char kTimestampCommand = '\x09';
inline constexpr int kTimestampRecordLength = 30;

// Calls visit(piece) for every piece between the first and the last FEND,
// in order. Bytes before the first FEND and a tail without its closing FEND
// belong to no piece; back-to-back FENDs give no (empty) piece, so a stream
// of delimiters costs nothing. The pieces point into the given bytes.
template <class Visit>
void ForEachKissPiece(QByteArrayView bytes, Visit&& visit) {
    // memchr itself: the byte array's search adds a call and its checks
    // to each of the 20,000 pieces of a day's log.
    const char* const end = bytes.data() + bytes.size();
    const auto next = [end](const char* from) {
        return static_cast<const char*>(std::memchr(from, static_cast<unsigned char>(kFend),
                                                    static_cast<std::size_t>(end - from)));
    };
    if (bytes.isEmpty()) {
        return;
    }
    const char* start = next(bytes.data());
    if (start == nullptr) {
        return;
    }
    for (const char* stop = next(start + 1); stop != nullptr; stop = next(start + 1)) {
        if (stop > start + 1) {
            visit(QByteArrayView(start + 1, stop - start - 1));
        }
        start = stop;
    }
}

// The pieces of ForEachKissPiece as a list. They point into the given
// bytes, which must outlive them.
QList<QByteArrayView> SplitKissStream(QByteArrayView bytes);

// Undoes FESC TFEND (to 0xC0), then FESC TFESC (to 0xDB); in this order, so
// that the escaped form of DB DC comes back as DB DC.
QByteArray UnescapeKissFrame(QByteArrayView piece);

// A received chunk taken as one frame: every FEND removed, escapes undone,
// the command byte dropped.
QByteArray UnescapeKissChunk(const QByteArray& chunk);

// Whether an unescaped frame is a timestamp record: command byte 0x09 and
// either exactly nine bytes, or "UTC" after at least 24 other bytes (the
// command byte counted), so that it yields a time. Every other frame, also
// one with command byte 0x09, is a data frame; the file import and the live
// client both tell them apart by this rule, so that a log reads back as the
// records counted live.
bool IsKissTimestampFrame(QByteArrayView frame);

// Sets CurrentRxTime from an unescaped timestamp frame (first byte 0x09):
// nine bytes hold milliseconds since 1970 (UTC), most significant first;
// any other length holds text, of which the 24 characters before the first
// "UTC" and "UTC" itself are taken. A frame without a usable time leaves
// CurrentRxTime as it is.
void TimestampFromKissFrame(RecordStore& store, QByteArrayView frame);

// The reception time text of a millisecond count: date and time, "." and the
// thousandths, " UTC" ("2021-02-03 00:00:00.250 UTC", the time of day also
// at midnight); the date and time are left out outside the years 100 to 9999.
QString KissMillisecondTimestampText(quint64 millisecondsSince1970);

// The 30-byte timestamp record: FEND, 0x09, the 23-character UTC timestamp
// text followed by " UTC", FEND.
QByteArray KissTimestampRecord(const QString& utcTimestampText);

// Appends the timestamp record for the given UTC timestamp text (the clock
// is read now when none is given) to an open log positioned at its end, and
// leaves its 27-character text in CurrentRxTime. False when the write fails.
bool WriteKissTimestampFrame(QIODevice& log, RecordStore& store,
                             const QString& utcTimestampText = QString());

// A frame's payload (command byte removed) of this many bytes or fewer is
// neither decoded nor logged by the TCP client, nor shared onwards.
inline constexpr int kMaxIgnoredPayload = 9;

}  // namespace orventa
