#pragma once

#include <QLocale>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "large_pages.h"
#include "limits/channel_limits.h"

namespace orventa {

inline constexpr int kChannelCount = 101;
inline constexpr int kRecordCapacity = 10000;
inline constexpr int kFrameBufferSize = 255;

// FrameBytes positions 1 to 255; element 0 is never used.
using FrameBuffer = std::array<std::uint8_t, kFrameBufferSize + 1>;

// One decoded beacon.
struct TelemetryRecord {
    std::array<double, kChannelCount> Values{};
    QString RxTime;
    // No beacon field holds the on-board computer's time: the window shows
    // it empty, and records keep no place for it.
};
// 10,000 of them fill four large pages of 2 MB and no more.
static_assert(sizeof(TelemetryRecord) * kRecordCapacity <= std::size_t{8} << 20);

// The program's one memory of decoded telemetry and the values that the
// frame sources, the decoder and the window hand to one another. The
// program creates exactly one and passes it to whatever needs it.
class RecordStore {
  public:
    RecordStore();

    // Slot n, 1 <= n <= kRecordCapacity.
    TelemetryRecord& Slot(int n) { return Records[static_cast<std::size_t>(n - 1)]; }
    const TelemetryRecord& Slot(int n) const { return Records[static_cast<std::size_t>(n - 1)]; }
    static bool IsSlot(int n) { return n >= 1 && n <= kRecordCapacity; }
    bool IsFull() const { return RecordCount >= kRecordCapacity; }

    // The reset of an import: the count returns to 0, the slots stay.
    void Reset();

    // The store is 8.3 MB, four large pages, and touching it page by page
    // costs more than decoding a whole log.
    std::vector<TelemetryRecord, LargePageAllocator<TelemetryRecord>>
        Records;  // slots 1..10000 at 0..9999
    int RecordCount = 0;
    FrameBuffer FrameBytes{};
    int CurrentChannel = 0;
    // The channels' limits (limits.ini); empty: no value box is coloured.
    ChannelLimits Limits;
    QString CurrentRxTime;
    // While AddressLineAtEnd lives: the address bytes (positions 1 to 14)
    // of the last beacon decoded, and whether there was one.
    std::optional<FrameBuffer> HeldAddressFrame;
    bool AddressLineHeld = false;
    QString CurrentPath;

    // List3, the window's hidden sorted list of the paths chosen for an
    // import; it keeps them from one import command to the next. A SatNOGS
    // import may rewrite line ends only in files that it chose itself.
    QStringList List3;
    bool List3ChosenForSatnogs = false;

    // Set once the status line has said that the store is full; cleared by
    // Reset and by a new connection, so the message comes once per import.
    bool StoreFullReported = false;

    // The user's locale, whose decimal mark the two-decimal display texts take.
    QLocale DisplayLocale;

    // Set by a reader that wants the frames alone (archiving files): every
    // data frame still passes DataFrameTap, but no beacon is decoded into
    // the records.
    bool TapOnly = false;

    // Whether the file being read (or read last) is the program's sample
    // data, whose frames are never handed to DataFrameTap.
    bool CurrentFileIsSample = false;

    // Handed every data frame a file import reads (a KISS log, a SatNOGS
    // export): its bytes without KISS framing and command byte, its
    // reception time text and where it was read. Set by whoever shares the
    // frames onwards; empty when nobody does. The TCP client hands its
    // frames on by a signal of its own.
    enum class FrameOrigin { KissLog, SatnogsExport };
    std::function<void(QByteArrayView frame, const QString& rxTime, FrameOrigin origin)>
        DataFrameTap;
};

}  // namespace orventa
