/*
 * Collects frames from file imports and the live client into batches and passes each batch to the
 * one sink given at construction. Which sink is set decides the path: the plain one gets frames
 * with their times already normalised, the packed one gets raw bytes and time texts that Unpacked
 * and ReadArchiveTime turn into archive frames later. Imports flush by themselves at a full batch
 * and need a final Flush for the rest, while live frames flush at once.
 */
#include "archive_feed.h"

#include <utility>

#include "archive_time.h"

namespace orventa {

// Walks frames and source runs side by side. With ends {5, 12}, frame 0 is bytes 0 to 4 and frame
// 1 the 7 bytes from 5. With runs starting at 0 and 3, frames 0 to 2 take the first source and
// frame 3 moves on to the second. Any frame at all requires a run starting at 0.
QList<ArchiveFrame> PackedFrames::Unpacked() const {
    QList<ArchiveFrame> frames;
    frames.reserve(size());
    qsizetype start = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i < size(); ++i) {
        while (run + 1 < sources.size() && sources[run + 1].from <= i) {
            ++run;
        }
        const QString& source = sources[run].source;
        frames.append(ArchiveFrame{QByteArray(bytes->data() + start, ends[i] - start), times[i],
                                   false, source,
                                   source == u"live" ? station : QString(), true});
        start = ends[i];
    }
    return frames;
}

void PackedFrames::AddSource(const QString& source) {
    if (sources.isEmpty() || sources.last().source != source) {
        sources.append(SourceRun{ends.size(), source});
    }
}

// On failure the frame is left unchanged; after a success the cleared flag makes another call
// return at once.
bool ReadArchiveTime(ArchiveFrame& frame) {
    if (!frame.timeToRead) {
        return true;
    }
    const std::optional<ArchiveTime> time = NormaliseRxTime(frame.rxTime);
    if (!time) {
        return false;
    }
    frame.rxTime = time->text;
    frame.wholeSecond = time->wholeSecond;
    frame.timeToRead = false;
    return true;
}

ArchiveFeed::ArchiveFeed(Sink sink, QString station)
    : sink_(std::move(sink)), station_(std::move(station)) {}

// The packed batch needs its byte block from the start, since Take and the tap use the pointer
// without a null test.
ArchiveFeed::ArchiveFeed(PackedSink sink, QString station)
    : packedSink_(std::move(sink)), station_(std::move(station)), packed_(NewBatch()) {}

PackedFrames ArchiveFeed::NewBatch() const {
    return PackedFrames{std::make_shared<PackedFrames::Bytes>(), {}, {}, {}, station_};
}

void ArchiveFeed::Take(QByteArrayView frame, const QString& rxTime, const QString& source,
                       const QString& station) {
    if (packedSink_) {
        // The time text is shared with the store, not copied.
        ++read_;
        // Must precede the append to ends: the run's start is the current count of ends, so with
        // two frames held a new source starts at index 2, the frame being added.
        packed_.AddSource(source);
        packed_.bytes->insert(packed_.bytes->end(), frame.begin(), frame.end());
        packed_.ends.append(static_cast<qsizetype>(packed_.bytes->size()));
        packed_.times.append(rxTime);
        return;
    }
    const std::optional<ArchiveTime> time = NormaliseRxTime(rxTime);
    if (!time) {
        ++timeless_;
        return;
    }
    ++read_;
    if (batch_.isEmpty()) {
        batch_.reserve(kBatch);  // grown frame by frame, it was copied again and again
    }
    batch_.append(
        ArchiveFrame{frame.toByteArray(), time->text, time->wholeSecond, source, station});
}

void ArchiveFeed::TapImports(RecordStore& store, const QString& station) {
    // The tap keeps a pointer to this feed, so the feed must live as long as the store may call
    // it.
    store.DataFrameTap = [this, station](QByteArrayView frame, const QString& rxTime,
                                         RecordStore::FrameOrigin origin) {
        if (packedSink_ && packed_.ends.isEmpty()) {
            // Room for a whole batch of beacons at once: growing would copy
            // it again and again.
            packed_.bytes->reserve(static_cast<std::size_t>(kBatch * (frame.size() + 16)));
            // The byte block above is sized from the batch's first frame plus 16 bytes to spare: a
            // 100-byte frame reserves 1,160,000 bytes. Longer frames later still fit by growing.
            packed_.ends.reserve(kBatch);
            packed_.times.reserve(kBatch);
        }
        // A file does not say whose it is: unknown unless the caller knows.
        static const QString satnogs = QStringLiteral("satnogs");
        static const QString kiss = QStringLiteral("kiss");
        Take(frame, rxTime, origin == RecordStore::FrameOrigin::SatnogsExport ? satnogs : kiss,
             station);
        if (Pending() >= kBatch) {
            Flush();
        }
    };
}

void ArchiveFeed::AddLive(const QByteArray& frame, const QString& rxTime) {
    Take(frame, rxTime, QStringLiteral("live"), station_);
    Flush();
}

void ArchiveFeed::Flush() {
    if (packedSink_) {
        if (packed_.size() > 0) {
            // The exchange finishes before the sink is called, so the feed already holds an empty
            // batch with a new block, and later frames cannot alter the bytes the receiver shares.
            packedSink_(std::exchange(packed_, NewBatch()));
        }
    } else if (!batch_.isEmpty()) {
        sink_(std::exchange(batch_, {}));
    }
}

}  // namespace orventa
