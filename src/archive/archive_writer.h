#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "archive_feed.h"
#include "archive_queue.h"
#include "archive_target.h"
#include "telemetry_archive.h"

namespace orventa {

// The queue of this user: ~/.local/share/orventa-telemetry/archive-queue.
QString UserArchiveQueuePath();

// Writes frames into the archive on a thread of its own, so that decoding
// and the window never wait for the database: Add() only hands frames over,
// and AddLive() puts them into the durable queue first.
// The thread, at a lower priority, writes whatever has arrived within a
// fifth of a second in one transaction, and starts half a second after the
// program, so that the window's start and an import's first paint come
// first. When the
// database cannot take them (down, full, read-only), they go into the
// durable queue and are written, oldest first, when it can again; tries
// follow after 1 s, 2 s, 4 s … up to 1 min. Nothing handed over is lost:
// should even the queue fail, the frames stay in memory and are tried again.
//
// Several programs of one user may run writers at once (the window, a
// headless logger, an import): one of them at a time writes the queue into
// the archive, and the others hand their frames to it through the queue;
// when that one ends, the next takes over within a second.
class ArchiveWriter : public QObject {
    Q_OBJECT

  public:
    ArchiveWriter(ArchiveTarget target, QString queuePath, QObject* parent = nullptr);
    ~ArchiveWriter() override;  // Finish()

    // Reads the queue and starts the thread, which writes what waits in the
    // queue from an earlier run first, or else opens the archive at once, so
    // that one that cannot be reached is said at the start (connect to
    // problem() before). Empty, or why the queue cannot be used (then
    // nothing is started).
    QString Start();

    // Received frames: kept in the queue (written and synced) before this
    // returns, so that a crash or a power loss after it loses none of them.
    // False when the queue could not take them: then they wait in memory,
    // are tried again, and problem() says so once.
    bool AddLive(const QList<ArchiveFrame>& frames);

    // Hands frames over; never waits for the database. Frames handed to a
    // writer that has not started are passed over.
    void Add(const ArchiveFrame& frame);
    void Add(const QList<ArchiveFrame>& frames);
    // Frames of an import, their times read on the writer's thread.
    void Add(const PackedFrames& frames);

    // Waits until every frame handed over so far is in the archive or in
    // the queue; false when msecs passed first.
    bool WaitUntilSettled(int msecs);

    // Writes or queues what was handed over and ends the thread.
    void Finish();

    // Frames this writer has put into the archive (new ones and those it
    // already held alike), and frames waiting (in the queue or in memory).
    qint64 Written() const { return written_; }
    qint64 Waiting() const { return waiting_; }
    // Writing fails at the moment.
    bool Failing() const { return failing_; }
    const ArchiveTarget& Target() const { return target_; }
    const QString& QueuePath() const { return queuePath_; }

    // For tests: the first and the longest wait before trying again.
    void SetRetryDelays(int firstMs, int longestMs);
    // The wait after Start() before the database is opened, and after the
    // first of new frames before they are written with those that came
    // meanwhile (before Start()).
    void SetStartDelays(int startMs, int gatherMs);

  signals:
    // Said once when writing stops working, until it works again; and
    // once for a damaged queue.
    void problem(const QString& text);
    // Said once when another program writes this user's queue into the
    // archive, and once when this one takes over.
    void notice(const QString& text);
    // Said once when it works again.
    void recovered(const QString& text);
    // Frames were written into the archive.
    void archived(int count);

  private:
    void Run();
    // Writes what waits in the queue, then held_; false with reason set
    // when the database failed.
    bool WriteAll(QString& reason);
    void Keep(QString& reason);  // moves held_ into the queue
    // Takes the queue's role when no other program holds it; says when it
    // changes hands.
    bool HoldRole();
    void SayDamage();

    ArchiveTarget target_;
    QString queuePath_;
    ArchiveQueue queue_;
    std::mutex queueMutex_;  // queue_ is used by the thread and by AddLive
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable settled_;
    QList<ArchiveFrame> incoming_;        // guarded by mutex_
    QList<PackedFrames> incomingPacked_;  // guarded by mutex_
    bool stop_ = false;                   // guarded by mutex_
    bool holding_ = false;                // guarded by mutex_: frames neither archived nor queued
    bool queued_ = false;                 // guarded by mutex_: AddLive queued frames

    // The thread's own.
    TelemetryArchive* archive_ = nullptr;
    QList<ArchiveFrame> held_;  // neither archived nor queued yet
    int startDelayMs_ = 500;
    int gatherMs_ = 200;
    int firstRetryMs_ = 1000;
    int longestRetryMs_ = 60 * 1000;

    std::atomic<qint64> written_{0};
    std::atomic<qint64> waiting_{0};
    std::atomic<bool> failing_{false};
    std::atomic<bool> queueProblemSaid_{false};
    bool started_ = false;
    bool otherWriterSaid_ = false;  // the thread's
};

}  // namespace orventa
