#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

namespace orventa {

// Two upper-case hexadecimal digits.
QString ByteToHex(std::uint8_t b);
// Appends the two digits of every byte to out, without separators.
void AppendHexDigits(QString& out, const char* bytes, qsizetype count);
// The same as Latin-1 characters at out; returns their end.
char* WriteHexDigits(char* out, const char* bytes, qsizetype count);
// Eight characters "0"/"1", most significant bit first.
QString ByteToBinText(std::uint8_t b);
// Last character is bit 0; every "1" adds its power of two, anything else 0.
std::int32_t BinTextToNumber(QStringView text);
// Leading hexadecimal digits after an optional "0x" or "&H" (any case),
// up to eight of them, as a 32-bit two's-complement number; no digit gives 0.
std::int32_t HexTextToNumber(QStringView text);
// The text followed by spaces up to width; a longer text is never cut.
QString PadRight(const QString& text, int width);
// The whole thousandths of x's fraction as three digits, "000" to "999".
QString MillisecondDigits(double x);
// b * 2^n rounded; throws std::overflow_error above 255.
std::uint8_t ShiftLeftByte(std::uint8_t b, int n);
// b integer-divided by 2^n, n from 0 to 30; throws std::out_of_range otherwise.
std::uint8_t ShiftRightByte(std::uint8_t b, int n);

}  // namespace orventa
