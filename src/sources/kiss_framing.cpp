#include "kiss_framing.h"

#include "decoding/number_text.h"
#include "timeutil/utc_clock.h"

namespace orventa {

QList<QByteArray> SplitKissStream(const QByteArray& bytes) {
    QList<QByteArray> pieces = bytes.split(kFend);
    if (pieces.size() < 3) {
        return {};
    }
    pieces.removeFirst();
    pieces.removeLast();
    return pieces;
}

QByteArray UnescapeKissFrame(const QByteArray& piece) {
    if (!piece.contains(kFesc)) {
        return piece;
    }
    // One scan that pairs each FESC with the byte after it gives the same
    // result as replacing FESC TFEND everywhere first and FESC TFESC after:
    // a FESC is never the second byte of a pair, so no pair can hide another.
    QByteArray frame;
    frame.reserve(piece.size());
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        const char next = i + 1 < piece.size() ? piece[i + 1] : '\0';
        if (c == kFesc && next == kTfend) {
            frame.append(kFend);
            ++i;
        } else if (c == kFesc && next == kTfesc) {
            frame.append(kFesc);
            ++i;
        } else {
            frame.append(c);
        }
    }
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
        const bool midnight = dateTime->time() == QTime(0, 0);
        text = dateTime->toString(midnight ? QStringLiteral("yyyy-MM-dd")
                                           : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return text + u'.' + MillisecondDigits(seconds) + QStringLiteral(" UTC");
}

void TimestampFromKissFrame(RecordStore& store, const QByteArray& frame) {
    if (frame.size() == 9) {
        quint64 milliseconds = 0;
        for (int i = 1; i < 9; ++i) {
            milliseconds = (milliseconds << 8) | static_cast<quint8>(frame[i]);
        }
        store.CurrentRxTime = KissMillisecondTimestampText(milliseconds);
        return;
    }
    // The 24 characters before "UTC" must exist, counting the command byte.
    const qsizetype utc = frame.indexOf("UTC");
    if (utc >= 24) {
        store.CurrentRxTime = QString::fromLatin1(frame.mid(utc - 24, 27));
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
