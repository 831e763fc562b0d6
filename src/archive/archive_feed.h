#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "decoding/record_store.h"
#include "telemetry_archive.h"

namespace orventa {

// Turns the data frames the sources hand on (the imports through the
// store's tap, the TCP client by its signal) into archive frames, and hands
// them to a sink (the archive itself, or its writer thread) in batches.
// Frames without a reception time that can be read are counted, not kept.
class ArchiveFeed {
  public:
    using Sink = std::function<void(const QList<ArchiveFrame>& batch)>;
    static constexpr int kBatch = 10000;

    // station: the receiving station's name, kept with the live frames.
    explicit ArchiveFeed(Sink sink, QString station = {});

    // Takes the store's tap: every frame of every file import from now on.
    void TapImports(RecordStore& store);
    // A frame of the TCP client, handed on at once.
    void AddLive(const QByteArray& frame, const QString& rxTime);
    // Hands on what an import left in the batch; at the end of each import.
    void Flush();

    qint64 Read() const { return read_; }
    qint64 Timeless() const { return timeless_; }

  private:
    bool Take(QByteArrayView frame, const QString& rxTime, const QString& source,
              const QString& station);

    Sink sink_;
    QString station_;
    QList<ArchiveFrame> batch_;
    qint64 read_ = 0;
    qint64 timeless_ = 0;
};

}  // namespace orventa
