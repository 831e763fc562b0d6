#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace orventa::testing {

// A 239-byte beacon addressed SRC-1 -> DEST, frame type 15, every channel
// byte zero.
std::vector<std::uint8_t> BeaconFrame();

// Puts bytes into a frame at 1-based position pos.
void Put(std::vector<std::uint8_t>& frame, int pos, std::initializer_list<std::uint8_t> bytes);

// A frame whose channel bytes 38..237 follow a pattern derived from seed,
// so that different seeds give different, non-trivial values.
std::vector<std::uint8_t> PatternBeacon(int seed);

// KISS escaping of a data run (0xC0 -> DB DC, 0xDB -> DB DD).
QByteArray KissEscape(const QByteArray& data);
QByteArray ToBytes(std::span<const std::uint8_t> frame);

// FEND, command 0x00, the escaped frame, FEND.
QByteArray KissDataFrame(std::span<const std::uint8_t> frame, char command = '\x00');
// FEND, 0x09, text, FEND: a timestamp frame of text form.
QByteArray KissTextTimestamp(const QByteArray& text);
// FEND, 0x09, 8-byte millisecond count, FEND.
QByteArray KissMillisecondTimestamp(quint64 milliseconds);
// One entry of the daily KISS log: the 30-byte timestamp record of the
// 27-character reception time, then the frame as data frame (command 0x00).
QByteArray KissLogEntry(const QByteArray& rxTime, std::span<const std::uint8_t> frame);

// The frame's bytes as upper-case hexadecimal digits, without separators.
QString HexText(std::span<const std::uint8_t> frame);

}  // namespace orventa::testing

namespace orventa::testing {
// A log as the live client writes it: per beacon a 30-byte timestamp record
// (one second apart from 2021-02-03 00:00:00.000) and the KISS data frame.
QByteArray DailyLog(int frames);
}  // namespace orventa::testing

namespace orventa::testing {
// A plausible beacon i of a pass: nominal modes, rising counters, and
// temperatures, powers, Doppler shift and photodiodes that drift smoothly.
std::vector<std::uint8_t> SimulatedBeacon(int i);
// A daily log of simulated beacons, 30 seconds apart from 2021-02-03 09:00.
QByteArray SimulatedLog(int frames);
}  // namespace orventa::testing

namespace orventa::testing {
// One line of a SatNOGS export, without line end: the 19-character
// reception time, a separator and the frame as upper-case hex digits.
QByteArray SatnogsLine(const QByteArray& rxTime, std::span<const std::uint8_t> frame,
                       char separator = '|');
}  // namespace orventa::testing
