#include "frames.h"

#include <QDateTime>

namespace orventa::testing {

namespace {
void PutCallsign(std::vector<std::uint8_t>& frame, int pos, const char* call, std::uint8_t ssid) {
    for (int i = 0; i < 6; ++i) {
        frame[static_cast<std::size_t>(pos - 1 + i)] = static_cast<std::uint8_t>(call[i] << 1);
    }
    frame[static_cast<std::size_t>(pos + 5)] = ssid;
}
}  // namespace

std::vector<std::uint8_t> BeaconFrame() {
    std::vector<std::uint8_t> frame(239, 0);
    PutCallsign(frame, 1, "DEST  ", 0x60);
    PutCallsign(frame, 8, "SRC   ", 0x62);
    frame[36] = 15;
    return frame;
}

void Put(std::vector<std::uint8_t>& frame, int pos, std::initializer_list<std::uint8_t> bytes) {
    std::size_t i = static_cast<std::size_t>(pos - 1);
    for (std::uint8_t b : bytes) {
        frame[i++] = b;
    }
}

std::vector<std::uint8_t> PatternBeacon(int seed) {
    std::vector<std::uint8_t> frame = BeaconFrame();
    for (int pos = 38; pos <= 237; ++pos) {
        frame[static_cast<std::size_t>(pos - 1)] =
            static_cast<std::uint8_t>((pos * 37 + seed * 101 + (pos * seed) % 7) & 0xFF);
    }
    return frame;
}

QByteArray KissEscape(const QByteArray& data) {
    QByteArray out;
    for (char c : data) {
        if (c == '\xC0') {
            out.append("\xDB\xDC", 2);
        } else if (c == '\xDB') {
            out.append("\xDB\xDD", 2);
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray ToBytes(std::span<const std::uint8_t> frame) {
    return QByteArray(reinterpret_cast<const char*>(frame.data()),
                      static_cast<qsizetype>(frame.size()));
}

QByteArray KissDataFrame(std::span<const std::uint8_t> frame, char command) {
    QByteArray out(1, '\xC0');
    out.append(command);
    out.append(KissEscape(ToBytes(frame)));
    out.append('\xC0');
    return out;
}

QByteArray KissTextTimestamp(const QByteArray& text) {
    return QByteArray("\xC0\x09", 2) + text + QByteArray(1, '\xC0');
}

QByteArray KissMillisecondTimestamp(quint64 milliseconds) {
    QByteArray content(1, '\x09');
    for (int shift = 56; shift >= 0; shift -= 8) {
        content.append(static_cast<char>((milliseconds >> shift) & 0xFF));
    }
    return QByteArray(1, '\xC0') + KissEscape(content) + QByteArray(1, '\xC0');
}

QByteArray KissLogEntry(const QByteArray& rxTime, std::span<const std::uint8_t> frame) {
    return KissTextTimestamp(rxTime) + KissDataFrame(frame);
}

QString HexText(std::span<const std::uint8_t> frame) {
    return QString::fromLatin1(ToBytes(frame).toHex().toUpper());
}

}  // namespace orventa::testing

namespace orventa::testing {
QByteArray DailyLog(int frames) {
    QByteArray log;
    const QDateTime start(QDate(2021, 2, 3), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < frames; ++i) {
        const QByteArray time = start.addSecs(i).toString("yyyy-MM-dd HH:mm:ss.zzz").toLatin1();
        log += KissTextTimestamp(time + " UTC");
        log += KissDataFrame(PatternBeacon(i));
    }
    return log;
}
}  // namespace orventa::testing
