#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "decoding/record_store.h"
#include "support/frames.h"
#include "support/import_fixture.h"
#include "support/known_beacon.h"

namespace orventa::testing {

using Frame = std::vector<std::uint8_t>;

inline const QByteArray kCrLf = "\r\n";

inline QByteArray RxTime(int n) {
    return "2024-03-10 09:53:" + QByteArray::number(n % 60).rightJustified(2, '0');
}

// Line n of an export: its own time and the known beacon counting n.
inline QByteArray Line(int n) {
    return SatnogsLine(RxTime(n), KnownBeacon(static_cast<std::uint32_t>(n)));
}

inline QByteArray Lines(std::initializer_list<QByteArray> lines, const QByteArray& end) {
    QByteArray out;
    for (const QByteArray& line : lines) {
        out += line + end;
    }
    return out;
}

// The beacon a plain export line holds.
inline Frame FrameOf(const QByteArray& line) {
    const QByteArray bytes = QByteArray::fromHex(line.mid(20));
    return Frame(bytes.begin(), bytes.end());
}

inline QString CountLines(int crLfCount, int highestKept) {
    return QStringLiteral("records from SatNOGS: %1\r\nafter removing duplicates: %2\r\n")
        .arg(crLfCount)
        .arg(highestKept);
}

// What the decoder writes for a counted plain export line.
inline QString DebugLine(const QByteArray& line) {
    return QString::fromLatin1(line.left(19) + " | " + line.mid(20) + kCrLf);
}

inline QStringList RxTimes(const RecordStore& store) {
    QStringList times;
    for (int n = 1; n <= store.RecordCount; ++n) {
        times << store.Slot(n).RxTime;
    }
    return times;
}

class SatnogsImport : public ImportFixture {
  protected:
    static QByteArray FileBytes(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // The records are the given lines of Line(n), in this order: each with
    // its line's time and the known values of its beacon.
    void ExpectRecordsOf(const QList<QByteArray>& lines) {
        ASSERT_EQ(store.RecordCount, lines.size());
        for (int n = 1; n <= store.RecordCount; ++n) {
            const QByteArray& line = lines[n - 1];
            const Frame frame = FrameOf(line);
            // NB TM, bytes 44 to 47, tells which known beacon the line holds.
            const std::uint32_t count = (std::uint32_t{frame[43]} << 24) |
                                        (std::uint32_t{frame[44]} << 16) |
                                        (std::uint32_t{frame[45]} << 8) | frame[46];
            ASSERT_EQ(frame, KnownBeacon(count)) << "record " << n;
            EXPECT_EQ(store.Slot(n).RxTime, QString::fromLatin1(line.left(19))) << "record " << n;
            EXPECT_EQ(store.Slot(n).Values, KnownValues(count)) << "record " << n;
        }
    }

    static QString DebugLines(const QList<QByteArray>& lines) {
        QString text;
        for (const QByteArray& line : lines) {
            text += DebugLine(line);
        }
        return text;
    }
};

}  // namespace orventa::testing
