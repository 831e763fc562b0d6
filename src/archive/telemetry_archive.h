#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "config/csv_export.h"

namespace orventa {

// One received frame on its way into the archive.
struct ArchiveFrame {
    QByteArray bytes;          // without KISS framing and command byte
    QString rxTime;            // "YYYY-MM-DD HH:MM:SS.mmm", UTC
    bool wholeSecond = false;  // the time was known to the second only
    QString source;            // "live", "kiss" or "satnogs"
    QString station;           // the receiving station, empty when unknown
};

// The telemetry archive: every received frame once, and the 101 channels of
// each beacon among them, in an SQLite file that other tools (Grafana, the
// sqlite3 shell) can read as well.
//
// A frame is the same reception as an archived one when its bytes and its
// reception time are equal. A time known only to the second (a SatNOGS
// export) stands for the whole second: such a frame is the same as an
// archived frame of the same bytes anywhere in that second, and a frame
// with milliseconds is the same as one of a SatNOGS export archived in its
// second. The frame archived first keeps its time.
class TelemetryArchive {
  public:
    static constexpr int kSchemaVersion = 1;

    TelemetryArchive();
    ~TelemetryArchive();
    TelemetryArchive(const TelemetryArchive&) = delete;
    TelemetryArchive& operator=(const TelemetryArchive&) = delete;

    // Opens the archive at path, creating its folders, the file and the
    // tables when missing and bringing an older schema up to date. With
    // forWriting, the file and its folder must take writes. Returns the
    // reason of a failure, or an empty text.
    QString Open(const QString& path, bool forWriting = true);

    // Adds the frames that are not archived yet, in one transaction, and
    // decodes the beacons among them. Returns how many were new, or -1 when
    // nothing could be written (the reason is in Error()).
    int AddFrames(const QList<ArchiveFrame>& batch);

    // Writes the CSV orventa-decode prints for the beacons received from
    // `from` to `to` (both included, archive time form), in time order,
    // records numbered from 1; rx_time carries " UTC" behind the archived
    // time as the program's own KISS logs have it. Returns false when the
    // archive could not be read (see Error()) or the sink failed.
    bool RangeCsv(const QString& from, const QString& to, const CsvSink& sink);

    // The schema version the file holds; 0 when it is not open.
    int SchemaVersion();

    QString Error() const { return error_; }

    // The beacons table's column of a channel: "c011_rf_refl_pow_tx".
    static QString ChannelColumn(int channel);

  private:
    bool Exec(const QString& statement);
    bool Migrate(int toVersion);

    QString connection_;
    QString error_;
};

}  // namespace orventa
