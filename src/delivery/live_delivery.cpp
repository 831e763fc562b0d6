/*
 * Hands each frame the client signals to the forwarder and the archive feed, whichever are set,
 * and counts those that either could not keep durably. The forwarder answers by its return value,
 * the archive through a callback that clears lastDurable_, which Deliver() reads after both.
 * ResumeFromLog() sends logged frames down the same path, so both targets have to be set before it
 * is called.
 */
#include "live_delivery.h"

#include "archive/archive_feed.h"
#include "archive/archive_writer.h"
#include "forwarding/sids_forwarder.h"
#include "sources/live_client.h"
#include "sources/log_tail.h"

namespace orventa {

LiveDelivery::LiveDelivery(LiveKissClient& client, QObject* parent)
    : QObject(parent), client_(client) {
    connect(&client_, &LiveKissClient::dataFrameReceived, this, &LiveDelivery::Deliver);
    connect(&client_, &LiveKissClient::dataFrameOverLogLimit, this, [this](const QString& path) {
        if (!limitSaidFor_.contains(path)) {
            limitSaidFor_.insert(path);
            emit problem(QStringLiteral("%1 is at its limit for the day: the frames beyond it are "
                                        "shown, but neither logged, forwarded nor archived")
                             .arg(path));
        }
    });
}

LiveDelivery::~LiveDelivery() = default;

void LiveDelivery::SetForwarder(SidsForwarder* forwarder) {
    forwarder_ = forwarder;
}

void LiveDelivery::SetArchive(ArchiveWriter* writer, const QString& station) {
    writer_ = writer;
    // The old feed goes first; with a null writer none replaces it, and Deliver() then skips the
    // archive.
    feed_.reset();
    if (writer_ != nullptr) {
        feed_ = std::make_unique<ArchiveFeed>(
            [this](const QList<ArchiveFrame>& batch) {
                if (!writer_->AddLive(batch)) {
                    lastDurable_ = false;
                }
            },
            station);
    }
}

void LiveDelivery::Deliver(const QByteArray& frame, const QString& rxTime) {
    // Set anew for each frame, or one failure would mark all later frames as not durable.
    lastDurable_ = true;
    if (forwarder_ != nullptr && !forwarder_->Enqueue(frame, rxTime)) {
        lastDurable_ = false;
    }
    if (feed_) {
        feed_->AddLive(frame, rxTime);
    }
    ++delivered_;
    if (!lastDurable_) {
        ++notDurable_;
    }
}

int LiveDelivery::ResumeFromLog() {
    if (forwarder_ == nullptr && writer_ == nullptr) {
        return 0;
    }
    const LiveKissLog& log = client_.Log();
    const QString newest = NewestDailyLog({log.Folder(), log.FallbackFolder()});
    if (newest.isEmpty()) {
        return 0;
    }
    const QList<LoggedFrame> frames = LastLoggedFrames(newest, kResumedFrames);
    for (const LoggedFrame& frame : frames) {
        // Resumed frames also count in Delivered().
        Deliver(frame.bytes, frame.rxTime);
    }
    return static_cast<int>(frames.size());
}

}  // namespace orventa
