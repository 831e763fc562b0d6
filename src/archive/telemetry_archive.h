#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>
#include <optional>
#include <utility>

class QSqlQuery;

#include "archive_frame.h"
#include "archive_series.h"
#include "archive_target.h"
#include "outputs/csv_export.h"

namespace orventa {

// The telemetry archive: every received frame once, and the 101 channels of
// each beacon among them, in an SQLite file or a PostgreSQL database that
// other tools (Grafana, the sqlite3 shell, psql) can read as well. Several
// programs may write into one archive at once.
//
// A reception is a frame heard by a station at a time. It is the same as an
// archived one when its bytes (their digest) and its reception time are
// equal and the stations are the same or one is unknown. A time known only
// to the second (a SatNOGS export) stands for the whole second: such a
// reception is the same as an archived one of the same bytes anywhere in
// that second, and one with milliseconds is the same as one of a SatNOGS
// export archived in its second. Receptions of the same bytes a few seconds
// apart are one beacon; the one archived first gives it its time.
class TelemetryArchive {
  public:
    static constexpr int kSchemaVersion = 5;

    TelemetryArchive();
    ~TelemetryArchive();
    TelemetryArchive(const TelemetryArchive&) = delete;
    TelemetryArchive& operator=(const TelemetryArchive&) = delete;

    // Opens the archive at path, creating its folders, the file and the
    // tables when missing and bringing an older schema up to date. With
    // forWriting, the file and its folder must take writes. Returns the
    // reason of a failure, or an empty text.
    QString Open(const QString& path, bool forWriting = true);
    // The same for a PostgreSQL database, or an SQLite file.
    QString Open(const ArchiveTarget& target, bool forWriting = true);
    bool IsOpen() const;
    void Close();

    // Adds the receptions that are not archived yet, in one transaction,
    // and decodes the beacons among them: a frame of the same bytes as one
    // archived within the stations' spread of clocks (SetSameBeaconSeconds)
    // is the same beacon heard again, a reception of it and no beacon of
    // its own. Returns how many receptions were new, or -1 when nothing
    // could be written (the reason is in Error()).
    int AddFrames(const QList<ArchiveFrame>& batch);

    // Writes the CSV orventa-decode prints for the beacons received from
    // `from` to `to` (both included, archive time form), in time order,
    // records numbered from 1; rx_time carries " UTC" behind the archived
    // time as the program's own KISS logs have it. Returns false when the
    // archive could not be read (see Error()) or the sink failed. With
    // channels, only their columns, in that order.
    bool RangeCsv(const QString& from, const QString& to, const CsvSink& sink,
                  const std::vector<int>& channels = {});

    // The beacons received from `from` to `to` with their frames: how many
    // there are, and the newest `limit` of them handed to `each` oldest
    // first. -1 when the archive could not be read (see Error()).
    using FrameVisitor = std::function<void(const QString& rxTime, const QByteArray& frame)>;
    qint64 RangeFrames(const QString& from, const QString& to, int limit, const FrameVisitor& each);

    // A range for a chart (see archive_series.h). Its bounds are seconds
    // since 1970 UTC, both included, taken to the millisecond (a bound less
    // than a microsecond off a millisecond is that millisecond); the
    // channels are any of 0 to 100, in any order.
    //
    // The reception times of the first and the last archived beacon;
    // nothing when the archive holds none, or could not be read (then
    // Error() says why).
    std::optional<std::pair<double, double>> BeaconSpan();
    // The hours that begin within the range and hold beacons, with the
    // channels' mean, least and greatest value in each. false when the
    // archive could not be read or a channel or bound is none (see
    // Error()); out is empty then.
    bool RangeHours(const QList<int>& channels, double fromSeconds, double toSeconds,
                    ArchiveHours& out);
    // The beacons received within the range when there are at most limit
    // of them: they are put into out, and their number is returned. With
    // more, limit + 1 is returned and out stays empty: the range's hours
    // serve instead (their beacons add up to the whole number). -1 on a
    // failure as RangeHours has them.
    qint64 RangeBeacons(const QList<int>& channels, double fromSeconds, double toSeconds,
                        qint64 limit, ArchiveBeacons& out);

    // The schema version the archive holds; 0 when it is not open.
    int SchemaVersion();

    QString Error() const { return error_; }

    // How far apart two receptions of the same bytes may be and still be
    // one beacon: the spread of the stations' clocks. Open sets the
    // target's (5 s unless conf.ini says otherwise).
    void SetSameBeaconSeconds(double seconds);

    // The beacons table's column of a channel: "c011_rf_refl_pow_tx".
    static QString ChannelColumn(int channel);

  private:
    bool Exec(const QString& statement);
    // Runs a statement whose two parameters are the ends of a time range.
    bool ExecRange(QSqlQuery& query, const QString& statement, const QString& from,
                   const QString& to);
    // Whether the archive is open; when not, error_ says so.
    bool Ready();
    // The channels and bounds of a range for a chart, checked; the bounds
    // in archive time, else false with the reason in error_.
    bool SeriesRange(const QList<int>& channels, double fromSeconds, double toSeconds,
                     QString& from, QString& to);
    bool Migrate(int toVersion);
    // The step to receptions: each frame's digest, its receptions, the
    // frames of one beacon joined, typed times on PostgreSQL.
    bool StepToReceptions();
    bool JoinSameBeacons();
    // A frame offered to AddFrames with its time and digest.
    struct Offered {
        const ArchiveFrame* item;
        qint64 ms;
        qint64 digest;
    };
    struct KnownReception {
        qint64 frameId;
        qint64 ms;
        QString station;  // empty: unknown
        bool satnogs;
    };
    using ReceptionsByDigest = QHash<qint64, std::vector<KnownReception>>;
    // The archived receptions near the offered frames' times.
    bool ReadReceptionsAround(const std::vector<Offered>& offered, ReceptionsByDigest& known);
    // Begins a transaction that writes, waiting for other writers.
    bool BeginWriting();
    // Makes the rows of these hours ("YYYY-MM-DD HH:00:00.000") anew.
    bool RefreshHours(const QSet<QString>& hours);
    QString OpenDatabase(bool forWriting);
    QString BringUpToDate(const QString& name, bool forWriting);
    // The SQL type of a kind of column in this archive's database.
    QString Type(const char* sqlite, const char* postgresql) const;

    bool postgres_ = false;
    qint64 sameBeaconMs_ = 5000;

    QString connection_;
    QString error_;
};

}  // namespace orventa
