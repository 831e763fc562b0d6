/*
 * Builds beacon frames and wraps them as KISS records or hex text. BeaconFrame gives an addressed
 * frame with zeroed channels, which PatternBeacon fills by arithmetic and SimulatedBeacon with
 * drifting values. Positions are 1-based, so position p is index p - 1. The log builders put a
 * timestamp record before each data frame; start times are fixed and in UTC, so nothing depends on
 * the clock.
 */
#include "frames.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace orventa::testing {

namespace {
// Writes seven bytes from pos: six characters, each shifted left one bit as AX.25 addresses
// require ('D', 0x44, becomes 0x88), then ssid unshifted. call must hold at least six characters,
// so short callsigns are padded with spaces.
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
    // Index 36 is position 37, just before the channel bytes that start at 38.
    frame[36] = 15;
    return frame;
}

// Nothing checks the bounds: pos must be at least 1 and the last byte must still fall inside the
// frame, which does not grow.
void Put(std::vector<std::uint8_t>& frame, int pos, std::initializer_list<std::uint8_t> bytes) {
    std::size_t i = static_cast<std::size_t>(pos - 1);
    for (std::uint8_t b : bytes) {
        frame[i++] = b;
    }
}

std::vector<std::uint8_t> PatternBeacon(int seed) {
    std::vector<std::uint8_t> frame = BeaconFrame();
    for (int pos = 38; pos <= 237; ++pos) {
        // For position 38 and seed 1 this is 1406 + 101 + 3 = 1510, which leaves 230 in the low
        // byte. Non-negative seeds 1792 apart give the same frame, since 1792 is a multiple of
        // both 256 and 7.
        frame[static_cast<std::size_t>(pos - 1)] =
            static_cast<std::uint8_t>((pos * 37 + seed * 101 + (pos * seed) % 7) & 0xFF);
    }
    return frame;
}

QByteArray KissEscape(const QByteArray& data) {
    QByteArray out;
    // One pass over the input, so a 0xDB written as an escape is not escaped again: C0 DB becomes
    // DB DC DB DD.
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
    // The delimiters stay outside the escaping, and command is written as it is.
    out.append(KissEscape(ToBytes(frame)));
    out.append('\xC0');
    return out;
}

// The text is not escaped, so it must contain neither 0xC0 nor 0xDB.
QByteArray KissTextTimestamp(const QByteArray& text) {
    return QByteArray("\xC0\x09", 2) + text + QByteArray(1, '\xC0');
}

QByteArray KissMillisecondTimestamp(quint64 milliseconds) {
    QByteArray content(1, '\x09');
    // Most significant byte first. The count is escaped afterwards, so the record can grow: 192 ms
    // ends in 0xC0, sent as DB DC, and takes 12 bytes instead of 11.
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

namespace orventa::testing {

namespace {
void PutU16(std::vector<std::uint8_t>& f, int pos, double raw) {
    // Rounds, then clamps, so a drifting value sticks at 0 or 65535 instead of wrapping round.
    const auto r = static_cast<std::uint16_t>(std::clamp(std::lround(raw), 0L, 65535L));
    Put(f, pos, {static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r & 0xFF)});
}
void PutU32(std::vector<std::uint8_t>& f, int pos, std::uint32_t r) {
    Put(f, pos,
        {static_cast<std::uint8_t>(r >> 24), static_cast<std::uint8_t>(r >> 16),
         static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r)});
}
// Two 12-bit numbers into the three bytes at g.
void PutGroup(std::vector<std::uint8_t>& f, int g, double high, double low) {
    // The middle byte is shared: it takes the low four bits of high and the top four of low. 30
    // and 120 (0x01E, 0x078) become 01 E0 78.
    const auto h = static_cast<int>(std::clamp(std::lround(high), 0L, 4095L));
    const auto l = static_cast<int>(std::clamp(std::lround(low), 0L, 4095L));
    Put(f, g,
        {static_cast<std::uint8_t>(h >> 4), static_cast<std::uint8_t>(((h & 0xF) << 4) | (l >> 8)),
         static_cast<std::uint8_t>(l & 0xFF)});
}
// Inverts celsius = 195.6037 - 0.07669 * raw, so a warmer value gives a smaller number: 22 degrees
// gives about 2263.7, stored as 2264.
double TrxTempRaw(double celsius) {
    return (195.6037 - celsius) / 0.07669;
}
}  // namespace

// The writes cover positions 38 to 237 without a gap, each starting where the one before ends, so
// changing a field's width means moving all that follow. wave stays within -1 and 1, which bounds
// the swing of each value it scales.
std::vector<std::uint8_t> SimulatedBeacon(int i) {
    const double t = i * 0.05;  // slow drift
    const double wave = std::sin(t);
    auto f = BeaconFrame();
    Put(f, 38, {3, 128, 0, 2, 0, 0});
    PutU32(f, 44, 10000 + static_cast<std::uint32_t>(i));
    PutU32(f, 48, 500 + static_cast<std::uint32_t>(i / 10));
    PutU32(f, 52, 20);
    PutU32(f, 56, 1);
    PutU32(f, 60, 4000 + static_cast<std::uint32_t>(i));
    PutGroup(f, 64, 30 + 3 * wave, 120 + 5 * wave);  // reflected and forward power
    PutGroup(f, 67, 1500 + 20 * wave, 900 + 60 * wave);
    PutGroup(f, 70, 400 + 30 * wave, 300 + 10 * wave);
    PutGroup(f, 73, 1, TrxTempRaw(22 + 6 * wave));
    PutGroup(f, 76, TrxTempRaw(21 + 5 * wave), (22300 + 3000 * std::cos(t * 3)) / 13.552);
    PutGroup(f, 79, (152 - 110 + 8 * wave) / 0.03, 1500 + 10 * wave);
    PutGroup(f, 82, 350 + 20 * wave, 420 + 15 * wave);
    PutGroup(f, 85, 310 + 10 * wave, 1);
    PutGroup(f, 88, TrxTempRaw(23 + 6 * wave), TrxTempRaw(22 + 5 * wave));
    Put(f, 91, {0});
    for (int k = 0; k < 3; ++k) {
        PutU16(f, 92 + 2 * k, 1687 + 40 * std::sin(t + k));                // coil currents
        // The voltage falls as the temperature rises: 24 degrees gives 1.3726, times 1638 is 2248
        // after rounding.
        PutU16(f, 98 + 2 * k, (1.567 - 0.0081 * (24 + 4 * wave)) * 1638);  // coil temperatures
    }
    PutU16(f, 104, (0.68 - 0.00225 * (30 + 3 * wave)) * 1638);
    PutU16(f, 106, 512);
    PutU16(f, 108, 1);
    PutU16(f, 110, 6552 + 50 * wave);
    PutU16(f, 112, 1250 + 20 * wave);
    PutU16(f, 114, 8192 + 60 * wave);
    PutU16(f, 116, 600 + 80 * wave);
    PutU16(f, 118, 1500 + 100 * wave);
    PutU16(f, 120, 8100 + 40 * wave);
    PutU16(f, 122, 3 + 2 * wave);
    PutU16(f, 124, 1400 + 90 * wave);
    PutU16(f, 126, 63);
    PutU16(f, 128, 0);
    PutU16(f, 130, 1);
    PutU16(f, 132, 1642 - 40 * wave);
    PutU16(f, 134, 3300);
    PutU16(f, 136, 5000);
    PutU16(f, 138, 1800);
    for (int k = 0; k < 6; ++k) {
        // Six interleaved triples, six bytes apart: k = 0 fills 140 to 145 and k = 5 ends at 175.
        PutU16(f, 140 + 6 * k, 3379 + 10 * std::sin(t + k));
        PutU16(f, 142 + 6 * k, 328 + 40 * std::sin(t * 2 + k));
        PutU16(f, 144 + 6 * k, 338 + 40 * std::sin(t * 2 + k));
    }
    Put(f, 176, {1, 2, 0, 5, 0x21, 1, 7, 1});
    // Grows by 30 per beacon, matching the 30 seconds between entries in SimulatedLog.
    PutU32(f, 184, 100000 + 30 * static_cast<std::uint32_t>(i));
    // The fourth counter is rounded by PutU16, so it first steps from 140 to 141 at i = 10.
    const double counters[] = {0, 12, 3, 140 + i / 20.0, 1, 0, 30};
    for (int k = 0; k < 7; ++k) {
        PutU16(f, 188 + 2 * k, counters[k]);
    }
    for (int k = 0; k < 6; ++k) {
        // 1.047 is about a sixth of a turn, which spreads the six phases round a circle; the
        // negative half of each wave is cut to 0.
        PutU16(f, 202 + 2 * k, std::max(0.0, 3000 * std::sin(t * 2 + k * 1.047)));
        const double panel = 10 + 30 * std::sin(t * 2 + k * 1.047);
        // Goes through a signed integer because converting a negative double straight to unsigned
        // is undefined. -20 becomes -20480, stored as 0xFFFFB000.
        PutU32(f, 214 + 4 * k, static_cast<std::uint32_t>(static_cast<std::int32_t>(panel * 1024)));
    }
    return f;
}

QByteArray SimulatedLog(int frames) {
    QByteArray log;
    const QDateTime start(QDate(2021, 2, 3), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < frames; ++i) {
        const QByteArray time =
            start.addSecs(30 * i).toString("yyyy-MM-dd HH:mm:ss.zzz").toLatin1();
        log += KissTextTimestamp(time + " UTC");
        log += KissDataFrame(SimulatedBeacon(i));
    }
    return log;
}

}  // namespace orventa::testing

namespace orventa::testing {

QByteArray SatnogsLine(const QByteArray& rxTime, std::span<const std::uint8_t> frame,
                       char separator) {
    // A 239-byte frame gives 478 digits, so with a 19-character time the line has 498 characters.
    return rxTime + separator + ToBytes(frame).toHex().toUpper();
}

}  // namespace orventa::testing
