/*
 * Replays the archived frames of a time range through the beacon decoder into the record store,
 * between the same preparing and finishing steps as a file import. The status line then follows
 * from the number matched: negative is a failed read, zero an empty range, and more than the store
 * holds a partial load.
 */
#include "archive_load.h"

#include <optional>
#include <span>

#include "decoding/beacon_decoder.h"
#include "sources/import_command.h"

namespace orventa {

bool LoadArchiveRange(RecordStore& store, MainWindowElements& window, TelemetryArchive& archive,
                      const QString& from, const QString& to) {
    PrepareImport(store, window);
    window.SetBusyPointer(true);
    store.CurrentPath.clear();
    // Held in an optional so that reset() can end it before FinishImportedFile runs, not at the
    // end of the function.
    std::optional<AddressLineAtEnd> addressLine(std::in_place, store, window);
    const qint64 matched = archive.RangeFrames(
        from, to, kRecordCapacity, [&](const QString& rxTime, const QByteArray& frame) {
            if (frame.size() != kBeaconFrameLength) {
                return;
            }
            // As the program's own KISS logs give the time.
            store.CurrentRxTime = rxTime + QStringLiteral(" UTC");
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.constData());
            DecodeBeaconFrame(store, window, std::span(bytes, kBeaconFrameLength));
        });
    addressLine.reset();
    // Comes before matched is examined, so a failed read finishes the import too.
    FinishImportedFile(store, window);
    // Nineteen characters drop the milliseconds: "2024-05-01 12:00:00.000" is shown as "2024-05-01
    // 12:00:00".
    const QString range = QStringLiteral("%1 to %2 UTC").arg(from.left(19), to.left(19));
    if (matched < 0) {
        window.ShowStatus(QStringLiteral("The archive cannot be read: ") + archive.Error());
        return false;
    }
    if (matched == 0) {
        window.ShowStatus(QStringLiteral("The archive holds no beacon from %1").arg(range));
    } else if (matched > store.RecordCount) {
        window.ShowStatus(QStringLiteral("%1 beacons in the archive from %2; the newest %3 are "
                                         "loaded")
                              .arg(matched)
                              .arg(range)
                              .arg(store.RecordCount));
    } else {
        window.ShowStatus(
            QStringLiteral("%1 beacons loaded from the archive, %2").arg(matched).arg(range));
    }
    return true;
}

}  // namespace orventa
