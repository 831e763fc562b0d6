#include "archive_feed.h"

#include <utility>

#include "archive_time.h"

namespace orventa {

ArchiveFeed::ArchiveFeed(Sink sink, QString station)
    : sink_(std::move(sink)), station_(std::move(station)) {}

bool ArchiveFeed::Take(QByteArrayView frame, const QString& rxTime, const QString& source,
                       const QString& station) {
    const std::optional<ArchiveTime> time = NormaliseRxTime(rxTime);
    if (!time) {
        ++timeless_;
        return false;
    }
    ++read_;
    batch_.append(
        ArchiveFrame{frame.toByteArray(), time->text, time->wholeSecond, source, station});
    return true;
}

void ArchiveFeed::TapImports(RecordStore& store) {
    store.DataFrameTap = [this](QByteArrayView frame, const QString& rxTime,
                                RecordStore::FrameOrigin origin) {
        // Imported frames keep no station: a file does not say whose it is.
        Take(frame, rxTime,
             origin == RecordStore::FrameOrigin::SatnogsExport ? QStringLiteral("satnogs")
                                                               : QStringLiteral("kiss"),
             {});
        if (batch_.size() >= kBatch) {
            Flush();
        }
    };
}

void ArchiveFeed::AddLive(const QByteArray& frame, const QString& rxTime) {
    if (Take(frame, rxTime, QStringLiteral("live"), station_)) {
        Flush();
    }
}

void ArchiveFeed::Flush() {
    if (!batch_.isEmpty()) {
        sink_(std::exchange(batch_, {}));
    }
}

}  // namespace orventa
