#pragma once

// What the live reception should leave behind, built without the code
// under test: the daily log's record before each frame, the debug pane's
// line of a frame, and a file's bytes to compare them with.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

#include "support/frames.h"

namespace orventa::testing {

using Frame = std::vector<std::uint8_t>;

// The 30-byte record the log holds before each frame.
inline QByteArray LogRecord(const QString& rxTime) {
    const QByteArray record = KissTextTimestamp(rxTime.toLatin1() + " UTC");
    EXPECT_EQ(record.size(), 30);
    return record;
}

inline QString DebugLine(const QString& rxTime, const Frame& frame) {
    return rxTime + QStringLiteral(" | ") + HexText(frame) + QStringLiteral("\r\n");
}

inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace orventa::testing
