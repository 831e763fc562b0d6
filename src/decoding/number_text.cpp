#include "number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace orventa {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The value of an ASCII hexadecimal digit, or -1 for any other character.
int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    return -1;
}

// A whole number of thousandths within this distance of the computed value
// counts as exact. It follows the spacing of doubles around x, so that an
// epoch time in seconds (ms / 1000, spacing ~2.4e-7 s) still lands on the
// millisecond it was made from, while a fraction genuinely below a boundary
// keeps its own thousandth.
double ThousandthsTolerance(double x) {
    const double ax = std::fabs(x);
    const double spacing = std::nextafter(ax, std::numeric_limits<double>::infinity()) - ax;
    return std::max(2000.0 * spacing, 1e-9);
}

}  // namespace

QString ByteToHex(std::uint8_t b) {
    const QChar digits[2] = {QLatin1Char(kHexDigits[b >> 4]), QLatin1Char(kHexDigits[b & 0x0F])};
    return QString(digits, 2);
}

void AppendHexDigits(QString& out, const char* bytes, qsizetype count) {
    if (bytes == nullptr || count <= 0) {
        return;
    }
    const qsizetype old = out.size();
    out.resize(old + 2 * count);
    QChar* d = out.data() + old;
    for (qsizetype i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        *d++ = QLatin1Char(kHexDigits[b >> 4]);
        *d++ = QLatin1Char(kHexDigits[b & 0x0F]);
    }
}

char* WriteHexDigits(char* out, const char* bytes, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        *out++ = kHexDigits[b >> 4];
        *out++ = kHexDigits[b & 0x0F];
    }
    return out;
}

QString ByteToBinText(std::uint8_t b) {
    QChar bits[8];
    for (int i = 0; i < 8; ++i) {
        bits[i] = QLatin1Char(((b >> (7 - i)) & 1) != 0 ? '1' : '0');
    }
    return QString(bits, 8);
}

std::int32_t BinTextToNumber(QStringView text) {
    // Only bits 0..31 fit; characters further left are ignored.
    std::uint32_t value = 0;
    const qsizetype n = text.size();
    for (qsizetype bit = 0; bit < n && bit < 32; ++bit) {
        if (text[n - 1 - bit] == u'1') {
            value |= std::uint32_t{1} << bit;
        }
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t HexTextToNumber(QStringView text) {
    qsizetype pos = 0;
    if (text.size() >= 2) {
        const QChar c0 = text[0].toUpper();
        const QChar c1 = text[1].toUpper();
        if ((c0 == u'0' && c1 == u'X') || (c0 == u'&' && c1 == u'H')) {
            pos = 2;
        }
    }
    std::uint32_t value = 0;
    for (int digits = 0; digits < 8 && pos < text.size(); ++digits, ++pos) {
        const int d = HexDigitValue(text[pos]);
        if (d < 0) {
            break;
        }
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(value);
}

QString PadRight(const QString& text, int width) {
    if (text.size() >= width) {
        return text;
    }
    QString padded = text;
    padded.append(QString(width - text.size(), QLatin1Char(' ')));
    return padded;
}

QString MillisecondDigits(double x) {
    int ms = 0;
    if (std::isfinite(x)) {
        const double thousandths = std::fabs(x - std::trunc(x)) * 1000.0;
        const double nearest = std::round(thousandths);
        const double whole = std::fabs(thousandths - nearest) <= ThousandthsTolerance(x)
                                 ? nearest
                                 : std::floor(thousandths);
        // A fraction a hair below the next second still belongs to this one.
        ms = static_cast<int>(std::clamp(whole, 0.0, 999.0));
    }
    const QChar digits[3] = {QLatin1Char(static_cast<char>('0' + ms / 100)),
                             QLatin1Char(static_cast<char>('0' + ms / 10 % 10)),
                             QLatin1Char(static_cast<char>('0' + ms % 10))};
    return QString(digits, 3);
}

std::uint8_t ShiftLeftByte(std::uint8_t b, int n) {
    if (n >= 0) {
        // Any set bit moved 8 places or more is past 255.
        const unsigned shifted = n < 8 ? static_cast<unsigned>(b) << n : (b != 0 ? 256u : 0u);
        if (shifted > 255u) {
            throw std::overflow_error("byte " + std::to_string(b) + " shifted left by " +
                                      std::to_string(n) + " exceeds 255");
        }
        return static_cast<std::uint8_t>(shifted);
    }
    // A negative shift divides; the quotient is rounded half to even.
    if (n < -9) {
        return 0;  // 255 / 2^10 is already below one half
    }
    const int s = -n;
    unsigned q = static_cast<unsigned>(b) >> s;
    const unsigned rest = b & ((1u << s) - 1u);
    const unsigned half = 1u << (s - 1);
    if (rest > half || (rest == half && (q & 1u) != 0)) {
        ++q;
    }
    return static_cast<std::uint8_t>(q);
}

std::uint8_t ShiftRightByte(std::uint8_t b, int n) {
    if (n < 0 || n > 30) {
        throw std::out_of_range("right shift of " + std::to_string(n) + " bits is outside 0..30");
    }
    return static_cast<std::uint8_t>(b >> n);
}

}  // namespace orventa
