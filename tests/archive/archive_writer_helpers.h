#pragma once

// What the writer tests share: an SQLite target, live frames, a look into the
// archive and the queue past the writer, and what the writer says.

#include <QFile>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "archive/archive_writer.h"
#include "support/frames.h"
#include "support/known_beacon.h"

namespace orventa::archive_writer_tests {

inline ArchiveTarget Sqlite(const QString& path) {
    ArchiveTarget target;
    target.path = path;
    return target;
}

// Beacon i of a pass, received live at 12:00:ii.250.
inline ArchiveFrame LiveFrame(int i) {
    return {testing::ToBytes(testing::KnownBeacon(static_cast<std::uint32_t>(i))),
            QStringLiteral("2026-06-21 12:00:%1.250").arg(i, 2, 10, QLatin1Char('0')), false,
            QStringLiteral("live"), QStringLiteral("OK1KPI")};
}

inline QList<ArchiveFrame> LiveFrames(int first, int count) {
    QList<ArchiveFrame> frames;
    for (int i = first; i < first + count; ++i) {
        frames.append(LiveFrame(i));
    }
    return frames;
}

// The first value of a query on a connection of the test's own, opened and
// closed around it, so that the archive is looked at without going through it.
inline QString Ask(const QString& path, const QString& statement) {
    static std::atomic<int> next{0};
    const QString name = QStringLiteral("writer-test-peek-%1").arg(next++);
    QString value = QStringLiteral("(failed)");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement) && query.next()) {
                value = query.value(0).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

inline const QString kCountFrames = QStringLiteral("SELECT count(*) FROM receptions");
inline const QString kTimes = QStringLiteral(
    "SELECT group_concat(rx_time, ' ') FROM (SELECT rx_time FROM receptions "
    "ORDER BY rx_time)");

inline QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The frame lines a queue file holds.
inline int QueuedLines(const QString& path) {
    int lines = 0;
    for (const QByteArray& line : Read(path).split('\n')) {
        lines += line.startsWith("F ") ? 1 : 0;
    }
    return lines;
}

inline bool WaitFor(const std::function<bool()>& done, int msecs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(msecs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// What the writer says, from its own thread; kept as long as the writer
// may say something.
class Said {
  public:
    explicit Said(ArchiveWriter& writer) : heard_(std::make_shared<Heard>()) {
        QObject::connect(&writer, &ArchiveWriter::problem, [heard = heard_](const QString& text) {
            const std::lock_guard lock(heard->mutex);
            heard->problems << text;
        });
        QObject::connect(&writer, &ArchiveWriter::recovered, [heard = heard_](const QString& text) {
            const std::lock_guard lock(heard->mutex);
            heard->recovered << text;
        });
    }
    QStringList Problems() const {
        const std::lock_guard lock(heard_->mutex);
        return heard_->problems;
    }
    QStringList Recovered() const {
        const std::lock_guard lock(heard_->mutex);
        return heard_->recovered;
    }

  private:
    struct Heard {
        std::mutex mutex;
        QStringList problems;
        QStringList recovered;
    };
    std::shared_ptr<Heard> heard_;
};

}  // namespace orventa::archive_writer_tests
