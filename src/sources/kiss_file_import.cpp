#include "kiss_file_import.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <span>

#include "decoding/beacon_decoder.h"
#include "decoding/channel_selection.h"
#include "decoding/main_window_elements.h"
#include "decoding/number_text.h"
#include "decoding/record_view.h"
#include "kiss_framing.h"

namespace orventa {

namespace {

QString ReadWholeFile(const QString& path, QByteArray& content) {
    if (QFileInfo(path).isDir()) {
        return QStringLiteral("is a folder");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    // One read into a buffer of the file's size: growing a buffer while
    // reading would copy a large log several times.
    content.resize(file.size());
    const qint64 got = file.read(content.data(), content.size());
    content.resize(std::max<qint64>(got, 0));
    if (got == content.size() && !file.atEnd()) {
        content += file.readAll();  // the file grew since its size was taken
    }
    if (got < 0 || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        content.clear();
        return reason;
    }
    return {};
}

}  // namespace

void DecodeKissStream(RecordStore& store, MainWindowElements& window, const QByteArray& content) {
    for (QByteArrayView piece : SplitKissStream(content)) {
        if (piece.isEmpty()) {
            continue;
        }
        const QByteArray frame = UnescapeKissFrame(piece);
        if (frame[0] == kTimestampCommand) {
            TimestampFromKissFrame(store, frame);
            continue;
        }
        store.CurrentFrameHex.resize(0);  // keeps its buffer for the next frame
        AppendHexDigits(store.CurrentFrameHex, frame.constData() + 1, frame.size() - 1);
        if (frame.size() == kBeaconFrameLength + 1) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.constData());
            DecodeBeaconFrame(store, window, std::span(bytes + 1, kBeaconFrameLength));
        }
    }
}

QString ReadKissFile(RecordStore& store, MainWindowElements& window, const QString& path) {
    QByteArray content;
    const QString reason = ReadWholeFile(path, content);
    DecodeKissStream(store, window, content);

    window.SetBusyPointer(false);
    window.SetOption1Checked(0, true);
    SelectChannel(store, window, 0);
    ShowNavigatorRecord(store, window);
    return reason;
}

}  // namespace orventa
