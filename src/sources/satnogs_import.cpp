#include "satnogs_import.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringView>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "decoding/beacon_decoder.h"
#include "decoding/main_window_elements.h"
#include "decoding/number_text.h"
#include "file_bytes.h"
#include "import_command.h"
#include "sample_data.h"

namespace orventa {

namespace {

constexpr qsizetype kRxTimeLength = 19;
constexpr qsizetype kHexStart = 20;  // zero-based; character 20 is the separator
constexpr int kProgressStep = 100;
constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// The text cut at every CR LF; an empty text has no pieces. The pieces view
// the text: a large export is not copied line by line.
QList<QByteArrayView> SplitAtCrLf(QByteArrayView content) {
    QList<QByteArrayView> pieces;
    if (content.isEmpty()) {
        return pieces;
    }
    // A CR is looked for with memchr, many times faster than a search for
    // the pair; a CR without LF is passed over.
    const char* const begin = content.data();
    const char* const end = begin + content.size();
    const char* from = begin;
    for (const char* at = from;;) {
        at = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
        if (at == nullptr) {
            pieces.push_back(QByteArrayView(from, end));
            return pieces;
        }
        if (at + 1 < end && at[1] == '\n') {
            pieces.push_back(QByteArrayView(from, at));
            from = at + 2;
            at = from;
        } else {
            ++at;
        }
    }
}

// The value of each hexadecimal digit character, -1 for any other.
constexpr std::array<std::int8_t, 256> kHexDigits = [] {
    std::array<std::int8_t, 256> digits{};
    digits.fill(-1);
    for (int c = '0'; c <= '9'; ++c) {
        digits[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    }
    for (int c = 0; c < 6; ++c) {
        digits[static_cast<std::size_t>('A' + c)] = static_cast<std::int8_t>(10 + c);
        digits[static_cast<std::size_t>('a' + c)] = static_cast<std::int8_t>(10 + c);
    }
    return digits;
}();

int HexDigit(char c) {
    return kHexDigits[static_cast<unsigned char>(c)];
}

// The byte of one pair of characters (or of a last single one), read as a
// hexadecimal number text is: a "0x" or "&H" pair is a prefix without
// digits and gives 0, and reading stops at the first character that is not
// a hexadecimal digit.
std::uint8_t PairByte(QByteArrayView pair) {
    if (pair.size() == 2) {
        const char a = pair[0];
        const char b = pair[1];
        if ((a == '0' && (b == 'x' || b == 'X')) || (a == '&' && (b == 'h' || b == 'H'))) {
            return 0;
        }
    }
    const int high = pair.isEmpty() ? -1 : HexDigit(pair[0]);
    if (high < 0) {
        return 0;
    }
    const int low = pair.size() == 2 ? HexDigit(pair[1]) : -1;
    return static_cast<std::uint8_t>(low < 0 ? high : high * 16 + low);
}

// The line's time, and its frame when the hex text holds 239 bytes.
void DecodeCsvLine(RecordStore& store, MainWindowElements& window, QByteArrayView line) {
    store.CurrentRxTime = QString::fromLatin1(line.first(std::min(line.size(), kRxTimeLength)));
    QByteArrayView payload;
    if (line.size() > kHexStart) {
        // Fields after the hex text begin with "|"; a "|" right at the
        // start of the hex text still belongs to it.
        const qsizetype end = line.indexOf('|', kHexStart + 1);
        payload = line.sliced(kHexStart, (end < 0 ? line.size() : end) - kHexStart);
    }
    if ((payload.size() + 1) / 2 != kBeaconFrameLength) {
        return;
    }
    // Every pair of characters gives one byte, whatever the characters; an
    // odd length leaves a single digit for the last byte.
    std::array<std::uint8_t, kBeaconFrameLength> frame{};
    for (qsizetype k = 0; k < kBeaconFrameLength; ++k) {
        const qsizetype at = 2 * k;
        if (at + 1 < payload.size()) {
            // Two hex digits, nearly always: no prefix or stop to look for.
            const int high = HexDigit(payload[at]);
            const int low = HexDigit(payload[at + 1]);
            if ((high | low) >= 0) {
                frame[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(high * 16 + low);
                continue;
            }
        }
        frame[static_cast<std::size_t>(k)] =
            PairByte(payload.sliced(at).first(std::min<qsizetype>(2, payload.size() - at)));
    }
    if (store.DataFrameTap && !store.CurrentFileIsSample) {
        store.DataFrameTap(QByteArrayView(frame.data(), kBeaconFrameLength), store.CurrentRxTime,
                           RecordStore::FrameOrigin::SatnogsExport);
    }
    if (!store.TapOnly) {
        // The debug line shows the hex text as the export has it.
        DecodeBeaconFrame(store, window, frame, payload);
    }
}

bool OwnerMayWrite(const QString& path) {
    return QFileInfo(path).permissions().testFlag(QFileDevice::WriteOwner);
}

}  // namespace

QByteArray RepairLineEnds(const QByteArray& content) {
    if (content.contains("\r\n") || !content.contains('\n')) {
        return content;
    }
    QByteArray repaired = content;
    repaired.replace("\n", "\r\n");
    return repaired;
}

QList<QByteArrayView> RemoveAdjacentDuplicates(const QList<QByteArrayView>& pieces,
                                               const std::function<void(int)>& afterEach) {
    if (pieces.size() < 2) {
        return pieces;
    }
    QList<QByteArrayView> kept;
    kept.reserve(pieces.size() - 1);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (kept.isEmpty() || pieces[i] != kept.last()) {
            kept.push_back(pieces[i]);
        }
        if (afterEach) {
            afterEach(static_cast<int>(i));
        }
    }
    return kept;
}

namespace {

// Every line of the export into the store, the address line of the last
// beacon shown at the end.
void DecodeSatnogsLines(RecordStore& store, MainWindowElements& window, const QByteArray& content) {
    window.SetBusyPointer(true);
    window.ProcessPendingEvents();

    // An export saved by a spreadsheet may begin with a byte-order mark; the
    // fixed columns of the first line start behind it.
    const QByteArray text = content.startsWith(kUtf8ByteOrderMark) ? content.sliced(3) : content;
    store.CurrentFileIsSample = IsSampleSatnogsExport(text);
    window.ExpectDebugFrames(text.size());
    const QList<QByteArrayView> pieces = SplitAtCrLf(text);
    const qsizetype crLfCount = pieces.size() - 1;
    window.AppendDebugLine(QStringLiteral("records from SatNOGS: ") + QString::number(crLfCount));

    // lines[i] is line i of the file after duplicates are removed; line 0,
    // the first of the file, stays, unless line 1 repeats it.
    QList<QByteArrayView> lines;
    qsizetype highestIndex = crLfCount;
    bool firstLineRepeated = false;
    if (pieces.size() < 2) {
        lines = pieces;
    } else {
        const QList<QByteArrayView> kept = RemoveAdjacentDuplicates(
            pieces, [&window](int i) { window.ShowCounterText(QString::number(i)); });
        highestIndex = kept.size();
        firstLineRepeated = kept.first() == pieces.first();
        lines.reserve(kept.size() + 1);
        lines.push_back(pieces.first());
        lines.append(kept);
    }
    window.AppendDebugLine(QStringLiteral("after removing duplicates: ") +
                           QString::number(highestIndex));

    // An export starts with its newest frame: walking from the end of the
    // file makes the oldest frame the first record. The progress counter
    // names the kept lines from the one before the last down to 1, the
    // lines that are decoded in every case.
    const AddressLineAtEnd addressLine(store, window);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (i % kProgressStep == 0 && i >= 1 && i < highestIndex) {
            window.ShowCounterText(QString::number(i));
            window.ProcessPendingEvents();
        }
        if (i == 0 && firstLineRepeated) {
            continue;
        }
        DecodeCsvLine(store, window, lines[i]);
    }
}

}  // namespace

void ReadSatnogsCsv(RecordStore& store, MainWindowElements& window, const QByteArray& content) {
    DecodeSatnogsLines(store, window, content);
    FinishImportedFile(store, window);
}

FileOutcome ReadSatnogsFile(RecordStore& store, MainWindowElements& window, const QString& path,
                            bool mayRewrite, const ContentWriter& write) {
    FileContent file;
    const QString readFailure = ReadFileBytes(path, file);
    const QByteArray& content = file.bytes;

    const QByteArray repaired = RepairLineEnds(content);
    // A file whose mode keeps even its owner from writing it is meant to stay
    // as it is: it is read as converted, and left alone.
    if (mayRewrite && repaired.size() != content.size() && OwnerMayWrite(path)) {
        const QString reason = write(path, repaired);
        if (!reason.isEmpty()) {
            // The reason begins with the way the file was rewritten.
            return {reason, true, QStringLiteral(": cannot convert line ends ") + reason};
        }
    }

    ReadSatnogsCsv(store, window, repaired);
    return {readFailure, false};
}

FileOutcome SatnogsFileAction(RecordStore& store, MainWindowElements& window, const QString& path,
                              bool chosenByThisCommand) {
    return ReadSatnogsFile(store, window, path, chosenByThisCommand);
}

const ImportCommand& SatnogsImportCommand() {
    static const ImportCommand command{QString::fromLatin1(kCsvFilter), PumpEvents::Never, true,
                                       SatnogsFileAction};
    return command;
}

}  // namespace orventa
