#pragma once

#include <QByteArrayView>
#include <QString>

#include "decoding/record_store.h"

namespace orventa {

// The user's data folder for the program, ~/.local/share/orventa-telemetry:
// where the window and orventa-decode both log when their folder cannot be
// written.
QString UserLogFolder();

// The daily log of the frames received over TCP, one file per UTC day:
// "yyyy-MM-dd_orventa.kss" in the log folder. Each frame is preceded by the
// 30-byte timestamp record of its reception time, so that importing the log
// gives the same records as the live reception did.
//
// The log folder is the program's folder, or one the user names; a missing
// folder is created with its parents. An installed program usually sits in a
// folder the user cannot write; the log then goes to the fallback folder (the
// user's data folder for the program) from that frame on.
class LiveKissLog {
  public:
    LiveKissLog(const QString& folder, const QString& fallbackFolder);

    // Both setters return to the log folder for the next frame.
    void SetFolder(const QString& folder);
    void SetFallbackFolder(const QString& folder);
    const QString& Folder() const { return folder_; }
    const QString& FallbackFolder() const { return fallbackFolder_; }
    // The folder the next frame goes to.
    const QString& ActiveFolder() const { return usingFallback_ ? fallbackFolder_ : folder_; }

    // "yyyy-MM-dd_orventa.kss" of a 23-character UTC timestamp text.
    static QString FileName(const QString& utcTimestampText);

    // Creates the log folder when it is missing and tries a file in it;
    // when that fails, the log goes to the fallback folder from now on.
    // Returns what the user must be told: empty, or where the log goes
    // instead (and why it cannot go anywhere, when that is so).
    QString PrepareFolder();

    // No day's log grows beyond this: real beacons make a few MB a day,
    // and a peer that sends noise must not fill the disk.
    static constexpr qint64 kMegabyte = 1024 * 1024;
    static constexpr qint64 kDefaultDailyLimit = 256 * kMegabyte;
    // 0: no limit.
    void SetDailyLimit(qint64 bytes) { dailyLimit_ = bytes; }
    qint64 DailyLimit() const { return dailyLimit_; }

    struct Outcome {
        bool written = false;
        QString path;     // the file written, or the one that could not be
        QString message;  // for the status line
        // Set when this frame moved the log to the fallback folder: "FOLDER
        // cannot be written: the log goes to FALLBACK", as the message ends.
        QString notice = {};
        // The day's log is at its limit: the frame was not written.
        bool overLimit = false;
        // ... and this is the first such frame of the day's log.
        bool limitNewlyReached = false;
    };

    // Appends the timestamp record of the given reception time (which then
    // becomes CurrentRxTime, with " UTC") and the frame's bytes as received,
    // FENDs included, in one write: one that fails is cut off again, so the
    // log always ends with a whole record. The log file is never reached
    // through a symbolic link.
    Outcome Append(RecordStore& store, const QString& utcTimestampText, QByteArrayView frame);

  private:
    QString folder_;
    QString fallbackFolder_;
    bool usingFallback_ = false;
    qint64 dailyLimit_ = kDefaultDailyLimit;
    QString limitReachedFor_;  // the day's log that reached the limit
};

}  // namespace orventa
