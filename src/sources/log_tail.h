#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orventa {

// A data frame of a daily log with the reception time its timestamp record
// gives, as the TCP client handed it on: the frame without KISS framing and
// command byte, the time as the clock's 23-character UTC text.
struct LoggedFrame {
    QByteArray bytes;
    QString rxTime;
};

// The newest daily log ("yyyy-MM-dd_orventa.kss") in any of the folders, by
// its day; empty when there is none.
QString NewestDailyLog(const QStringList& folders);

// The last count data frames of a daily log, oldest first, read from its
// end only: a frame counts when its timestamp record comes before it within
// what is read. Nothing when the file cannot be read.
QList<LoggedFrame> LastLoggedFrames(const QString& path, int count);

}  // namespace orventa
