#pragma once

#include <QByteArrayView>
#include <QString>

#include "decoding/record_store.h"

namespace orventa {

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

    struct Outcome {
        bool written = false;
        QString path;     // the file written, or the one that could not be
        QString message;  // for the status line
        // Set when this frame moved the log to the fallback folder: "FOLDER
        // cannot be written: the log goes to FALLBACK", as the message ends.
        QString notice = {};
    };

    // Appends the timestamp record of the given reception time (which then
    // becomes CurrentRxTime, with " UTC") and the frame's bytes as received,
    // FENDs included. A write that fails leaves the file as it was.
    Outcome Append(RecordStore& store, const QString& utcTimestampText, QByteArrayView frame);

  private:
    QString folder_;
    QString fallbackFolder_;
    bool usingFallback_ = false;
};

}  // namespace orventa
