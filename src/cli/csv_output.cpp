/*
 * Builds CSV text by appending to a string the caller owns, so one buffer can collect many rows. A
 * row begins with the record number and reception time, then carries either the stored doubles or
 * the texts the window holds once the record was shown on it. The header and the display rows run
 * over the same channel count, which keeps names and texts in the same columns.
 */
#include "csv_output.h"

#include <charconv>
#include <cmath>

#include "decoding/channel_catalogue.h"
#include "decoding/main_window_elements.h"
#include "decoding/record_view.h"

namespace orventa {

namespace {

void AppendNumber(std::string& out, double value) {
    char buffer[32];
    // Most channels hold small whole numbers. Below 100000 their plain digits
    // are exactly what the shortest form gives (an exponent form is never
    // shorter), and integer formatting is several times faster.
    const bool negativeZero = value == 0 && std::signbit(value);
    // The range test guards the cast below: converting a double that does not fit a long is
    // undefined, and NaN fails both comparisons. Minus zero is kept out because a long would lose
    // its sign.
    const bool small = value > -100000 && value < 100000 && !negativeZero;
    const long whole = small ? static_cast<long>(value) : 0;
    // 12.0 equals its whole part and is written as 12; 12.5 does not and takes the double form.
    const auto result = (small && whole == value)
                            ? std::to_chars(buffer, buffer + sizeof buffer, whole)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendRowStart(std::string& out, const RecordStore& store, int n) {
    out += std::to_string(n);
    out += ',';
    AppendCsvField(out, store.Slot(n).RxTime);
}

}  // namespace

void AppendCsvField(std::string& out, const QString& text) {
    const std::string utf8 = text.toStdString();
    // UTF-8 uses none of these bytes inside a longer character, so a search by bytes is enough.
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        // A quote within a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

std::string CsvHeader() {
    std::string header = "record,rx_time";
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const ChannelInfo& info = Channel(ch);
        QString name = QString::number(ch) + u' ' + QString::fromLatin1(info.caption).trimmed();
        if (info.unit[0] != '\0') {
            name += QStringLiteral(" [") + QString::fromLatin1(info.unit) + u']';
        }
        header += ',';
        AppendCsvField(header, name);
    }
    header += '\n';
    return header;
}

void AppendCsvValueRow(std::string& out, const RecordStore& store, int n) {
    AppendRowStart(out, store, n);
    for (double value : store.Slot(n).Values) {
        out += ',';
        AppendNumber(out, value);
    }
    out += '\n';
}

void AppendCsvDisplayRow(std::string& out, const RecordStore& store, MainWindowElements& window,
                         int n) {
    ShowRecord(store, window, n);
    AppendRowStart(out, store, n);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        out += ',';
        AppendCsvField(out, window.Text1(ch));
    }
    out += '\n';
}

}  // namespace orventa
