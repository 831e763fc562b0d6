#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "decoding/large_pages.h"
#include "decoding/record_store.h"
#include "telemetry_archive.h"

namespace orventa {

// Frames as an import hands them to the writer's thread: their bytes one
// after the other in one block, and their times as the sources gave them,
// to be read there. A few large blocks instead of a small one per frame:
// the thread that imports touches little new memory.
struct PackedFrames {
    using Bytes = std::vector<char, LargePageAllocator<char>>;
    // In large pages where the system has them: an import's 10,000 frames
    // filled page by page cost more than the copy itself. Shared by the
    // copies of the batch.
    std::shared_ptr<Bytes> bytes;
    QList<qsizetype> ends;  // where each frame's bytes end in bytes
    QList<QString> times;   // the sources' time texts
    // The frames' sources, a run at a time: a source changes seldom within
    // a batch, and a text per frame held a quarter of a megabyte.
    struct SourceRun {
        qsizetype from = 0;  // the index of the run's first frame
        QString source;
    };
    QList<SourceRun> sources;
    QString station;

    qsizetype size() const { return ends.size(); }
    // Adds the next frame's source.
    void AddSource(const QString& source);
    // The frames, their times still to be read (timeToRead).
    QList<ArchiveFrame> Unpacked() const;
};

// Reads the time text of a frame with timeToRead; false when it holds no
// reception time that can be read.
bool ReadArchiveTime(ArchiveFrame& frame);

// Turns the data frames the sources hand on (the imports through the
// store's tap, the TCP client by its signal) into archive frames, and hands
// them on in batches: to the archive itself, with their times read here
// and frames without a reception time that can be read counted, not kept;
// or packed, to the writer's thread, which reads the times.
class ArchiveFeed {
  public:
    using Sink = std::function<void(const QList<ArchiveFrame>& batch)>;
    using PackedSink = std::function<void(const PackedFrames& batch)>;
    static constexpr int kBatch = 10000;

    // station: the receiving station's name, kept with the live frames.
    explicit ArchiveFeed(Sink sink, QString station = {});
    explicit ArchiveFeed(PackedSink sink, QString station = {});

    // Takes the store's tap: every frame of every file import from now on.
    // The frames of files come as the receptions of station (unknown when
    // empty; the packed feed keeps no station for them).
    void TapImports(RecordStore& store, const QString& station = {});
    // A frame of the TCP client, handed on at once.
    void AddLive(const QByteArray& frame, const QString& rxTime);
    // Hands on what an import left in the batch; at the end of each import.
    void Flush();

    // Frames handed on, and (unpacked only) frames passed over for want of
    // a reception time that can be read.
    qint64 Read() const { return read_; }
    qint64 Timeless() const { return timeless_; }

  private:
    void Take(QByteArrayView frame, const QString& rxTime, const QString& source,
              const QString& station);
    qsizetype Pending() const { return packedSink_ ? packed_.size() : batch_.size(); }
    PackedFrames NewBatch() const;

    Sink sink_;
    PackedSink packedSink_;
    QString station_;
    QList<ArchiveFrame> batch_;
    PackedFrames packed_;
    qint64 read_ = 0;
    qint64 timeless_ = 0;
};

}  // namespace orventa
