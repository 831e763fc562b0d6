#pragma once

#include <QByteArray>
#include <QString>

namespace orventa {

// One received frame on its way into the archive.
struct ArchiveFrame {
    QByteArray bytes;          // without KISS framing and command byte
    QString rxTime;            // "YYYY-MM-DD HH:MM:SS.mmm", UTC
    bool wholeSecond = false;  // the time was known to the second only
    QString source;            // "live", "kiss" or "satnogs"
    QString station;           // the receiving station, empty when unknown
    // rxTime is still the text the source gave, to be read by whoever
    // writes the frame (ReadArchiveTime), off the thread that received it.
    bool timeToRead = false;
};

}  // namespace orventa
