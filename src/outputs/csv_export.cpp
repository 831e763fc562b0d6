#include "csv_export.h"

#include <QDir>
#include <bit>
#include <cstring>
#include <charconv>
#include <cmath>

#include "decoding/channel_catalogue.h"
#include "decoding/main_window_elements.h"
#include "decoding/record_view.h"
#include "shortest_number.h"
#include "sources/file_bytes.h"

namespace orventa {

namespace {

// Writes the value as the CSV has it; returns the end.
char* WriteNumber(char* out, double value) {
    // Most channels hold small whole numbers. Below 100000 their plain digits
    // are exactly what the shortest form gives (an exponent form is never
    // shorter), and integer formatting is several times faster.
    const bool negativeZero = value == 0 && std::signbit(value);
    const bool small = value > -100000 && value < 100000 && !negativeZero;
    const auto whole = small ? static_cast<std::int32_t>(value) : 0;
    return (small && whole == value) ? WriteWholeNumber(out, whole)
                                     : WriteShortestDouble(out, value);
}

// A row's values: a comma and a number per channel, and the line end.
constexpr std::size_t kMaxValuesText = kChannelCount * (1 + kShortestDoubleChars) + 1;
// A repeated text is copied whole with its room; a formatted one may write
// up to kShortestDoubleChars past its start.
static_assert(CsvValueMemory::kRowRoom >=
              kChannelCount * (1 + kLongestShortestDouble) + 1 + kShortestDoubleChars);

void AppendRowStart(std::string& out, int number, const QString& rxTime) {
    out += std::to_string(number);
    out += ',';
    AppendCsvField(out, rxTime);
}

void AppendRowStart(std::string& out, const RecordStore& store, int n) {
    AppendRowStart(out, n, store.Slot(n).RxTime);
}

}  // namespace

void AppendCsvField(std::string& out, const QString& text) {
    // Reception times and captions are plain ASCII that needs no quotes:
    // copied character by character, without a UTF-8 string of their own.
    const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
    const auto size = static_cast<std::size_t>(text.size());
    const std::size_t at = out.size();
    out.resize(at + size);
    char* copy = out.data() + at;
    std::size_t i = 0;
    for (; i < size; ++i) {
        const char16_t c = chars[i];
        if (c >= 0x80 || c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            break;
        }
        copy[i] = static_cast<char>(c);
    }
    if (i == size) {
        return;
    }
    out.resize(at);
    const std::string utf8 = text.toStdString();
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

namespace {

void AppendColumnName(std::string& header, int ch) {
    const ChannelInfo& info = Channel(ch);
    QString name = QString::number(ch) + u' ' + QString::fromLatin1(info.caption).trimmed();
    if (info.unit[0] != '\0') {
        name += QStringLiteral(" [") + QString::fromLatin1(info.unit) + u']';
    }
    header += ',';
    AppendCsvField(header, name);
}

}  // namespace

std::string CsvHeader() {
    std::string header = "record,rx_time";
    for (int ch = 0; ch < kChannelCount; ++ch) {
        AppendColumnName(header, ch);
    }
    header += '\n';
    return header;
}

std::string CsvHeader(const std::vector<int>& channels) {
    std::string header = "record,rx_time";
    for (int ch : channels) {
        AppendColumnName(header, ch);
    }
    header += '\n';
    return header;
}

void AppendCsvValueRow(std::string& out, int number, const QString& rxTime,
                       const std::array<double, kChannelCount>& values,
                       const std::vector<int>& channels) {
    AppendRowStart(out, number, rxTime);
    char text[1 + kShortestDoubleChars];
    for (int ch : channels) {
        text[0] = ',';
        out.append(text, WriteNumber(text + 1, values[static_cast<std::size_t>(ch)]));
    }
    out += '\n';
}

void AppendCsvValueRow(std::string& out, const RecordStore& store, int n) {
    AppendRowStart(out, store, n);
    // Written into a buffer of its own and appended at once: a hundred small
    // appends cost more than formatting the numbers.
    char values[kMaxValuesText];
    char* end = values;
    for (double value : store.Slot(n).Values) {
        *end++ = ',';
        end = WriteNumber(end, value);
    }
    *end++ = '\n';
    out.append(values, end);
}

void CsvValueMemory::AppendValues(std::string& out,
                                  const std::array<double, kChannelCount>& values) {
    const char* before = rows_[static_cast<std::size_t>(last_)].data();
    last_ ^= 1;
    char* const row = rows_[static_cast<std::size_t>(last_)].data();
    char* end = row;
    for (std::size_t c = 0; c < values.size(); ++c) {
        *end++ = ',';
        const auto bits = std::bit_cast<std::uint64_t>(values[c]);
        const auto at = static_cast<std::uint16_t>(end - row);
        if (length_[c] != 0 && bits_[c] == bits) {
            // A fixed size is a few moves; what lies past the text is
            // written over next.
            std::memcpy(end, before + at_[c], kTextRoom);
            end += length_[c];
        } else {
            // Formatted in place and never read back here: reading text
            // just written in pieces of other sizes waits for the writes.
            char* const text = end;
            end = WriteNumber(end, values[c]);
            bits_[c] = bits;
            length_[c] = static_cast<std::uint8_t>(end - text);
        }
        at_[c] = at;
    }
    *end++ = '\n';
    out.append(row, end);
}

void AppendCsvValueRow(std::string& out, const RecordStore& store, int n, CsvValueMemory& memory) {
    AppendCsvValueRow(out, n, store.Slot(n).RxTime, store.Slot(n).Values, memory);
}

void AppendCsvValueRow(std::string& out, int number, const QString& rxTime,
                       const std::array<double, kChannelCount>& values, CsvValueMemory& memory) {
    AppendRowStart(out, number, rxTime);
    memory.AppendValues(out, values);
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

bool WriteCsv(const RecordStore& store, MainWindowElements* displayWindow, const CsvSink& sink) {
    // Written out in slices that stay in the cache instead of one growing
    // text: memory that comes into use costs more than the formatting.
    constexpr std::size_t kSliceSize = 1 << 16;
    std::string out;
    CsvValueMemory memory;
    out.reserve(2 * kSliceSize);
    out = CsvHeader();
    if (displayWindow != nullptr) {
        displayWindow->ClearChannelValues();
    }
    for (int n = 1; n <= store.RecordCount; ++n) {
        if (displayWindow != nullptr) {
            AppendCsvDisplayRow(out, store, *displayWindow, n);
        } else {
            AppendCsvValueRow(out, store, n, memory);
        }
        if (out.size() > kSliceSize) {
            if (!sink(out)) {
                return false;
            }
            out.clear();
        }
    }
    return sink(out);
}

QString SaveCsvFile(const RecordStore& store, const QString& path) {
    CheckedSaveFile file(path);
    if (!file.Open()) {
        return file.Reason();
    }
    WriteCsv(store, nullptr, [&file](const std::string& slice) {
        return file.Write(QByteArrayView(slice.data(), static_cast<qsizetype>(slice.size())));
    });
    return file.Commit();
}

QString ProposedCsvPath(const QString& currentPath, const QString& defaultFolder) {
    if (currentPath.isEmpty()) {
        return QDir(defaultFolder).filePath(QStringLiteral("orventa-telemetry.csv"));
    }
    const qsizetype nameStart = currentPath.lastIndexOf(u'/') + 1;
    const qsizetype dot = currentPath.lastIndexOf(u'.');
    const QString base = dot > nameStart ? currentPath.left(dot) : currentPath;
    const QString proposed = base + QStringLiteral(".csv");
    // Never offer to overwrite the input.
    if (proposed == currentPath) {
        return base + QStringLiteral("_decoded.csv");
    }
    return proposed;
}

void WriteCsvFileCommand(const RecordStore& store, MainWindowElements& window,
                         SaveFileDialog& dialog) {
    if (store.RecordCount == 0) {
        window.ShowStatus(QStringLiteral("Write CSV File: there is no record to write"));
        return;
    }
    const std::optional<QString> path = dialog.AskSavePath(
        ProposedCsvPath(store.CurrentPath, QDir::homePath()), QString::fromLatin1(kCsvSaveFilter));
    if (!path) {
        return;
    }
    const QString reason = SaveCsvFile(store, *path);
    if (!reason.isEmpty()) {
        window.ShowStatus(*path + QStringLiteral(" could not be written: ") + reason);
        return;
    }
    window.ShowStatus(*path +
                      QStringLiteral(" has been written: %1 records").arg(store.RecordCount));
}

}  // namespace orventa
