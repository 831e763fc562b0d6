/*
 * Hands frames from the callers' threads to one background thread that writes them into the
 * archive. Live frames enter through the durable queue, the others through lists in memory that
 * the thread moves into held_; WriteAll() empties the queue first, then held_. Only the program
 * holding the journal's role writes; without the role, or when the database fails, Keep() moves
 * held_ into the queue. Start() must succeed before frames are taken, and Finish() joins the
 * thread. mutex_ guards the hand-over and queueMutex_ the queue's frames; neither is locked while
 * the other is held, and signals are emitted with both free.
 */
#include "archive_writer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <utility>

#include "archive_import.h"

namespace orventa {

namespace {

using Clock = std::chrono::steady_clock;

// The writer thread's scheduling niceness (Linux: per thread).
constexpr int kNiceness = 10;

// How often the thread looks for frames other programs queued, and whether
// the program that wrote the queue into the archive has ended.
constexpr std::chrono::seconds kLookAround{1};

}  // namespace

QString UserArchiveQueuePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("orventa-telemetry/archive-queue"));
}

// queue_ is built from the member, since the parameter has been moved from by then; this needs
// queuePath_ declared before queue_.
ArchiveWriter::ArchiveWriter(ArchiveTarget target, QString queuePath, QObject* parent)
    : QObject(parent),
      target_(std::move(target)),
      queuePath_(std::move(queuePath)),
      queue_(queuePath_) {}

// A std::thread destroyed while joinable ends the program, so the join has to happen here at the
// latest; after an earlier Finish() this does nothing.
ArchiveWriter::~ArchiveWriter() {
    Finish();
}

// The thread reads these values without a lock, so they have to be set before Start().
void ArchiveWriter::SetRetryDelays(int firstMs, int longestMs) {
    firstRetryMs_ = firstMs;
    longestRetryMs_ = longestMs;
}

void ArchiveWriter::SetStartDelays(int startMs, int gatherMs) {
    startDelayMs_ = startMs;
    gatherMs_ = gatherMs;
}

QString ArchiveWriter::Start() {
    if (started_) {
        return {};
    }
    if (QString reason = queue_.Open(); !reason.isEmpty()) {
        return reason;
    }
    SayDamage();
    // The backlog of an earlier run is counted before the thread exists, because the thread
    // subtracts from waiting_ as it writes.
    waiting_ = queue_.Pending().size();
    started_ = true;
    thread_ = std::thread([this] { Run(); });
    return {};
}

void ArchiveWriter::SayDamage() {
    if (const QString report = queue_.TakeDamageReport(); !report.isEmpty()) {
        emit problem(report);
    }
}

// An empty list counts as kept even when the writer has not started; frames given to a writer that
// has not started return false and are not stored.
bool ArchiveWriter::AddLive(const QList<ArchiveFrame>& frames) {
    if (frames.isEmpty() || !started_) {
        return frames.isEmpty();
    }
    QString reason;
    {
        const std::lock_guard lock(queueMutex_);
        reason = queue_.Append(frames);
    }
    if (reason.isEmpty()) {
        {
            // Set under mutex_, so that the thread cannot test its wait condition, miss the flag
            // and then sleep through the notification. The frames themselves are already in the
            // queue.
            const std::lock_guard lock(mutex_);
            queued_ = true;
            waiting_ += frames.size();
        }
        wake_.notify_one();
        queueProblemSaid_ = false;
        return true;
    }
    // The exchange lets only the first of a run of failures speak; the next successful append arms
    // it again. Add() below does the counting in waiting_ for this path.
    if (!queueProblemSaid_.exchange(true)) {
        emit problem(QStringLiteral("The archive's queue cannot keep received frames (%1): they "
                                    "wait in memory and are tried again")
                         .arg(reason));
    }
    Add(frames);
    return false;
}

void ArchiveWriter::Add(const ArchiveFrame& frame) {
    Add(QList<ArchiveFrame>{frame});
}

void ArchiveWriter::Add(const QList<ArchiveFrame>& frames) {
    if (frames.isEmpty() || !started_) {
        return;  // a writer that could not start has said so
    }
    {
        const std::lock_guard lock(mutex_);
        incoming_ += frames;
        waiting_ += frames.size();
    }
    wake_.notify_one();
}

void ArchiveWriter::Add(const PackedFrames& frames) {
    if (frames.size() == 0 || !started_) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        incomingPacked_.append(frames);
        waiting_ += frames.size();
    }
    wake_.notify_one();
}

bool ArchiveWriter::WaitUntilSettled(int msecs) {
    std::unique_lock lock(mutex_);
    // holding_ covers the time between the thread emptying the incoming lists and the frames
    // reaching the archive or the queue; without it the lists alone would look settled too early.
    return settled_.wait_for(lock, std::chrono::milliseconds(msecs), [this] {
        return !started_ || (incoming_.isEmpty() && incomingPacked_.isEmpty() && !holding_);
    });
}

void ArchiveWriter::Finish() {
    if (!started_) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // The start delay and the gathering wait both test stop_, so this cuts them short as well. The
    // role is released only after the join, since the thread may write under it until its last
    // pass.
    wake_.notify_one();
    thread_.join();
    started_ = false;
    // The next program takes over the queue at once.
    queue_.Journal().ReleaseRole();
}

bool ArchiveWriter::HoldRole() {
    SharedJournal& journal = queue_.Journal();
    if (journal.HoldsRole()) {
        return true;
    }
    if (journal.TryTakeRole()) {
        // A program that gets the role at its first try stays silent; only one that has announced
        // another writer, or an error, reports the change.
        if (otherWriterSaid_) {
            otherWriterSaid_ = false;
            emit notice(QStringLiteral("The archive: this program writes %1 into %2 now")
                            .arg(queuePath_, target_.Describe()));
        }
        return true;
    }
    if (!otherWriterSaid_) {
        otherWriterSaid_ = true;
        const QString holder = journal.RoleHolder();
        emit notice(
            journal.RoleError().isEmpty()
                ? QStringLiteral("The archive: frames go through %1, which %2 writes into %3")
                      .arg(queuePath_,
                           holder.isEmpty() ? QStringLiteral("another program") : holder,
                           target_.Describe())
                : QStringLiteral("The archive: frames wait in %1, since %2")
                      .arg(queuePath_, journal.RoleError()));
    }
    return false;
}

// Appends to reason rather than replacing it, so the database's own error stays in front; with
// nothing held, reason is left as it was. When the append fails, held_ keeps its frames for a
// later pass.
void ArchiveWriter::Keep(QString& reason) {
    if (held_.isEmpty()) {
        return;
    }
    QString kept;
    {
        const std::lock_guard lock(queueMutex_);
        kept = queue_.Append(held_);
    }
    if (kept.isEmpty()) {
        held_.clear();
        reason += QStringLiteral("; frames wait in ") + queuePath_;
    } else {
        reason += QStringLiteral("; frames wait in memory, since the queue fails too: ") + kept;
    }
}

bool ArchiveWriter::WriteAll(QString& reason) {
    if (!archive_->IsOpen()) {
        if (const QString why = archive_->Open(target_); !why.isEmpty()) {
            reason = why;
            return false;
        }
    }
    const auto write = [&](const QList<ArchiveFrame>& frames) {
        // Only a negative count is a failure: 0 means that the archive already held all of these
        // frames.
        const int added = archive_->AddFrames(frames);
        if (added < 0) {
            reason = archive_->Error();
            // A lost connection is made anew on the next try.
            archive_->Close();
            return false;
        }
        return true;
    };
    for (;;) {
        QList<ArchiveFrame> part;
        {
            // The lock covers just the copying of a batch, so AddLive() does not wait while the
            // database writes it.
            const std::lock_guard lock(queueMutex_);
            part = queue_.Pending().first(
                std::min<qsizetype>(queue_.Pending().size(), kArchiveBatch));
        }
        if (part.isEmpty()) {
            break;
        }
        if (!write(part)) {
            return false;
        }
        // Until the queue has noted them they stay in it, and are written
        // again on the next try, which adds nothing.
        QString why;
        {
            const std::lock_guard lock(queueMutex_);
            why = queue_.Archived(part.size());
        }
        if (!why.isEmpty()) {
            reason = QStringLiteral("the queue cannot note the frames written: ") + why;
            return false;
        }
        // Counted only once the queue has noted the batch; until then its frames still count as
        // waiting.
        written_ += part.size();
        waiting_ -= part.size();
        emit archived(static_cast<int>(part.size()));
    }
    while (!held_.isEmpty()) {
        const qsizetype n = std::min<qsizetype>(held_.size(), kArchiveBatch);
        if (!write(held_.first(n))) {
            return false;
        }
        // Removed batch by batch, so that after a failure held_ contains only what is still
        // unwritten: if the third batch fails, the first two are not queued again.
        held_.remove(0, n);
        written_ += n;
        waiting_ -= n;
        emit archived(static_cast<int>(n));
    }
    return true;
}

void ArchiveWriter::Run() {
#ifdef __linux__
    // Below the window and the decoding when they want the same core.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNiceness);
#endif
    TelemetryArchive archive;
    archive_ = &archive;
    int delayMs = firstRetryMs_;
    Clock::time_point retryAt = Clock::now();
    // Sets the next try and doubles the wait after it: with the defaults 1000, 2000, 4000 … 32000,
    // then 60000 ms, where it stays. The problem is said only on the change from working to
    // failing.
    const auto failed = [&](const QString& reason) {
        if (!failing_) {
            failing_ = true;
            emit problem(QStringLiteral("The archive cannot take frames (%1): %2")
                             .arg(target_.Describe(), reason));
        }
        retryAt = Clock::now() + std::chrono::milliseconds(delayMs);
        delayMs = std::min(2 * delayMs, longestRetryMs_);
    };
    const auto pendingInQueue = [&] {
        const std::lock_guard lock(queueMutex_);
        return queue_.Pending().size();
    };
    // The program's own start comes first; then a database that cannot be
    // reached is said at once, not only with the first frame.
    {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(startDelayMs_), [&] { return stop_; });
    }
    // With frames already in the queue the opening is left to WriteAll() in the first pass;
    // without the role the database is not opened at all.
    if (HoldRole() && pendingInQueue() == 0) {
        if (const QString reason = archive.Open(target_); !reason.isEmpty()) {
            failed(reason);
        }
    }
    for (;;) {
        bool stopping = false;
        const bool holder = queue_.Journal().HoldsRole();
        // A backlog makes the wait below return at once while writing works. While it fails, the
        // backlog must not count as ready, or the loop would spin until retryAt.
        const bool backlog = holder && (pendingInQueue() > 0 || !held_.isEmpty());
        {
            std::unique_lock lock(mutex_);
            holding_ = !held_.isEmpty();
            if (!holding_) {
                settled_.notify_all();
            }
            const auto ready = [&] {
                return stop_ || queued_ || !incoming_.isEmpty() || !incomingPacked_.isEmpty() ||
                       (backlog && !failing_);
            };
            // Another program's frames come through the queue, and its role
            // passes on when it ends: both are looked for every second.
            Clock::time_point until = Clock::now() + kLookAround;
            // A try due in 400 ms wakes the thread then instead of after the full second; one due
            // in 8 s leaves the one-second rhythm as it is.
            if (backlog && failing_) {
                until = std::min(until, retryAt);
            }
            wake_.wait_until(lock, until, ready);
            // What comes with the first frames (the rest of an import) is
            // written with them, once the window has shown them.
            if (!stop_ && (!incoming_.isEmpty() || !incomingPacked_.isEmpty())) {
                wake_.wait_for(lock, std::chrono::milliseconds(gatherMs_), [&] { return stop_; });
            }
            held_ += std::exchange(incoming_, {});
            for (const PackedFrames& packed : std::exchange(incomingPacked_, {})) {
                held_ += packed.Unpacked();
            }
            queued_ = false;
            // Set before the lock is released, so that WaitUntilSettled() cannot find the lists
            // empty while the frames are in hand here.
            holding_ = !held_.isEmpty();
            stopping = stop_;
        }
        // Times the sources gave as they were; a frame without one that can
        // be read has nowhere to go in the archive.
        if (std::any_of(held_.cbegin(), held_.cend(),
                        [](const ArchiveFrame& frame) { return frame.timeToRead; })) {
            QList<ArchiveFrame> read;
            read.reserve(held_.size());
            for (ArchiveFrame& frame : held_) {
                if (ReadArchiveTime(frame)) {
                    read.append(std::move(frame));
                }
            }
            // Frames dropped for want of a readable time no longer wait: of 10 held with 8
            // readable, waiting_ falls by 2.
            waiting_ -= held_.size() - read.size();
            held_ = std::move(read);
        }
        if (!HoldRole()) {
            // Another program writes the archive: this one's frames go to it
            // through the queue.
            QString reason;
            Keep(reason);
            if (stopping) {
                break;
            }
            continue;
        }
        {
            const std::lock_guard lock(queueMutex_);
            // Only the growth through Refresh() is added: 40 before and 55 after make 15 more.
            // Taken under the same lock, it leaves out what AddLive() appends and counts itself.
            const qsizetype before = queue_.Pending().size();
            if (queue_.Refresh().isEmpty()) {
                waiting_ += queue_.Pending().size() - before;
            }
        }
        SayDamage();
        const bool anything = !held_.isEmpty() || pendingInQueue() > 0;
        // A program that ends while the database fails makes no last try; one that ends while it
        // works still passes through WriteAll() once.
        if (failing_ && (stopping || Clock::now() < retryAt)) {
            // The database failed a moment ago (or the program ends while it
            // fails): the new frames wait safely until the next try.
            QString ignored;
            Keep(ignored);
            if (stopping) {
                break;
            }
            continue;
        }
        if (!anything) {
            if (stopping) {
                break;
            }
            continue;
        }
        QString reason;
        if (WriteAll(reason)) {
            if (failing_) {
                failing_ = false;
                emit recovered(QStringLiteral("The archive works again: %1 takes frames, and "
                                              "none waits")
                                   .arg(target_.Describe()));
            }
            delayMs = firstRetryMs_;
        } else {
            // Keep() comes before failed(), so that the message also tells where the frames wait.
            // Once queued, they are written ahead of newer held frames at the next try.
            Keep(reason);
            failed(reason);
        }
        if (stopping) {
            break;
        }
    }
    {
        // The loop can end without another pass through its top, so those in WaitUntilSettled()
        // have to be woken here.
        const std::lock_guard lock(mutex_);
        holding_ = !held_.isEmpty();
        settled_.notify_all();
    }
    archive.Close();
    archive_ = nullptr;
}

}  // namespace orventa
