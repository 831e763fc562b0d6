#include "kiss_framing.h"

#include <cstring>
#include <string_view>

#include "decoding/number_text.h"
#include "timeutil/utc_clock.h"

namespace orventa {

namespace {
constexpr qsizetype kMillisecondTimestampLength = 9;
// "UTC" must follow the 24 characters of the time text, command byte included.
constexpr qsizetype kFirstUtcIndex = 24;
}  // namespace

QList<QByteArrayView> SplitKissStream(QByteArrayView bytes) {
    QList<QByteArrayView> pieces;
    ForEachKissPiece(bytes, [&pieces](QByteArrayView piece) { pieces.append(piece); });
    return pieces;
}

QByteArray UnescapeKissFrame(QByteArrayView piece) {
    // One scan that pairs each FESC with the byte after it gives the same
    // result as replacing FESC TFEND everywhere first and FESC TFESC after:
    // a FESC is never the second byte of a pair, so no pair can hide another.
    // Most frames hold no FESC at all: memchr finds each one, and the bytes
    // between them are copied whole.
    QByteArray frame(piece.size(), Qt::Uninitialized);
    char* out = frame.data();
    const char* in = piece.data();
    const char* const end = in + piece.size();
    while (in < end) {
        const auto* fesc = static_cast<const char*>(
            std::memchr(in, static_cast<unsigned char>(kFesc), static_cast<std::size_t>(end - in)));
        const char* const runEnd = fesc == nullptr ? end : fesc;
        std::memcpy(out, in, static_cast<std::size_t>(runEnd - in));
        out += runEnd - in;
        in = runEnd;
        if (fesc == nullptr) {
            break;
        }
        ++in;  // past the FESC
        if (in < end && (*in == kTfend || *in == kTfesc)) {
            *out++ = *in++ == kTfend ? kFend : kFesc;
        } else {
            *out++ = kFesc;
        }
    }
    frame.truncate(out - frame.data());
    return frame;
}

QByteArray UnescapeKissChunk(const QByteArray& chunk) {
    QByteArray frame = chunk;
    frame.replace(QByteArrayView("\xC0", 1), QByteArrayView());
    frame = UnescapeKissFrame(frame);
    if (!frame.isEmpty()) {
        frame.remove(0, 1);
    }
    return frame;
}

QString KissMillisecondTimestampText(quint64 millisecondsSince1970) {
    const double seconds = static_cast<double>(millisecondsSince1970) / 1000;
    QString text;
    if (const auto dateTime = DateFromSeconds1970(seconds)) {
        text = dateTime->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return text + u'.' + MillisecondDigits(seconds) + QStringLiteral(" UTC");
}

namespace {

// Where "UTC" first stands in the frame, -1 when nowhere. The library's
// search of the string view is memchr-based, several times faster on these
// short frames than the general byte-array search.
qsizetype FindUtc(QByteArrayView frame) {
    const std::string_view text(frame.data(), static_cast<std::size_t>(frame.size()));
    const std::size_t at = text.find("UTC");
    return at == std::string_view::npos ? -1 : static_cast<qsizetype>(at);
}

}  // namespace

bool IsKissTimestampFrame(QByteArrayView frame) {
    if (frame.isEmpty() || frame[0] != kTimestampCommand) {
        return false;
    }
    return frame.size() == kMillisecondTimestampLength || FindUtc(frame) >= kFirstUtcIndex;
}

void TimestampFromKissFrame(RecordStore& store, QByteArrayView frame) {
    if (frame.size() == kMillisecondTimestampLength) {
        quint64 milliseconds = 0;
        for (int i = 1; i < 9; ++i) {
            milliseconds = (milliseconds << 8) | static_cast<quint8>(frame[i]);
        }
        store.CurrentRxTime = KissMillisecondTimestampText(milliseconds);
        return;
    }
    // The 24 characters before "UTC" must exist, counting the command byte.
    const qsizetype utc = FindUtc(frame);
    if (utc >= kFirstUtcIndex) {
        store.CurrentRxTime = QString::fromLatin1(frame.sliced(utc - kFirstUtcIndex, 27));
    }
}

QByteArray KissTimestampRecord(const QString& utcTimestampText) {
    QByteArray record;
    record.reserve(kTimestampRecordLength);
    record.append(kFend).append(kTimestampCommand);
    record.append(utcTimestampText.toLatin1()).append(" UTC");
    record.append(kFend);
    return record;
}

bool WriteKissTimestampFrame(QIODevice& log, RecordStore& store, const QString& utcTimestampText) {
    const QString text = utcTimestampText.isEmpty() ? UtcNowText() : utcTimestampText;
    store.CurrentRxTime = text + QStringLiteral(" UTC");
    const QByteArray record = KissTimestampRecord(text);
    return log.write(record) == record.size();
}

}  // namespace orventa
