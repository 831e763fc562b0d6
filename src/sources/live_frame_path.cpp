#include "live_frame_path.h"

#include <cstdint>
#include <span>
#include <utility>

#include "decoding/beacon_decoder.h"
#include "decoding/channel_selection.h"
#include "decoding/main_window_elements.h"
#include "decoding/record_view.h"
#include "kiss_framing.h"
#include "timeutil/utc_clock.h"

namespace orventa {

LiveFramePath::LiveFramePath(RecordStore& store, MainWindowElements& window,
                             const QString& logFolder, QObject* parent)
    : QObject(parent),
      store_(store),
      window_(window),
      log_(logFolder, UserLogFolder()),
      clock_(UtcNowText) {}

void LiveFramePath::SetClock(Clock clock) {
    clock_ = std::move(clock);
}

void LiveFramePath::BeginStream() {
    splitter_.Reset();
    store_.StoreFullReported = false;
}

void LiveFramePath::ReceiveBytes(QByteArrayView bytes) {
    // The window follows the newest record only while the navigator stands
    // on it, as a log viewer follows its tail; an operator who stepped back
    // keeps the record he is looking at.
    const int countBefore = store_.RecordCount;
    const bool following = countBefore == 0 || window_.HScroll1Value() >= countBefore;
    if (!bytes.isEmpty()) {
        emit dataReceived();
    }
    for (const QByteArray& raw : splitter_.Feed(bytes)) {
        HandleFrame(raw);
    }
    if (const qsizetype dropped = splitter_.TakeOversizeDroppedBytes(); dropped > 0) {
        Problem(QStringLiteral("TCP client: ") + QString::number(dropped) +
                QStringLiteral(" bytes without a frame end were dropped"));
    }
    // A read that added no record (part of a frame, a short frame, a
    // timestamp, a full store) moves nothing and redraws nothing.
    if (store_.RecordCount != countBefore) {
        RefreshWindow(following);
    }
}

void LiveFramePath::HandleFrame(const QByteArray& raw) {
    const QByteArray unescaped = UnescapeKissFrame(raw);
    const QByteArrayView payload = QByteArrayView(unescaped).sliced(1);  // without the command
    if (payload.size() <= kMaxIgnoredPayload) {
        return;
    }
    // One reading of the clock for the frame: its record, its log file and
    // its timestamp record all name the same instant, also at midnight.
    const QString rxTime = clock_();
    store_.CurrentRxTime = rxTime;

    // Decoding comes before logging: a log that cannot be written loses no record.
    int counted = 0;
    bool refusedAsFull = false;
    const bool fullSaidBefore = store_.StoreFullReported;
    // A timestamp record is logged but never decoded, as the KISS import
    // reads it back; a 0x09 frame that is no timestamp is data there too.
    if (payload.size() == kBeaconFrameLength && !IsKissTimestampFrame(unescaped)) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.data());
        if (DecodeBeaconFrame(store_, window_, std::span(bytes, kBeaconFrameLength))) {
            counted = store_.RecordCount;
        } else {
            refusedAsFull = store_.IsFull();
        }
    }

    QByteArray received;
    received.reserve(raw.size() + 2);
    received.append(kFend).append(raw).append(kFend);
    const LiveKissLog::Outcome logged = log_.Append(store_, rxTime, received);

    // Every data frame (not the timestamps, not the TNC's commands) goes on
    // to be shared and archived once it is in the log, whatever becomes of
    // its record: so a crash at any moment leaves no frame shared that the
    // log does not hold. One that the log could not take for a fault of the
    // disk goes on all the same; one beyond the day's limit does not, so
    // that a peer sending noise fills no one's database.
    if ((unescaped[0] & 0x0F) == 0 && !IsKissTimestampFrame(unescaped)) {
        if (logged.overLimit) {
            emit dataFrameOverLogLimit(logged.path);
        } else {
            emit dataFrameReceived(payload.toByteArray(), rxTime);
        }
    }
    QString message = logged.message;
    if (refusedAsFull) {
        // Said with every such frame, so that the log's growth and the reason
        // nothing changes on screen stay visible together.
        message += QStringLiteral("; store full (%1 records): not shown").arg(kRecordCapacity);
    }
    Status(message);
    if (!logged.written && (!logged.overLimit || logged.limitNewlyReached)) {
        emit problemShown(logged.message);
    } else if (!logged.notice.isEmpty()) {
        emit problemShown(logged.notice);
    }
    if (refusedAsFull && !fullSaidBefore) {
        emit storeFull();
    }
    if (counted > 0) {
        emit recordCounted(counted);
    }
}

// After a read that counted records: the navigator's maximum, the newest
// record when the navigator followed it, the counter and the chart of the
// selected channel.
void LiveFramePath::RefreshWindow(bool followNewest) {
    const int count = store_.RecordCount;
    window_.SetNavigatorMax(count);
    if (followNewest) {
        window_.SetHScroll1Value(count);
    }
    // Selecting the channel again rewrites the counter and redraws the chart,
    // which then shows the navigator's record; when the key rule holds the
    // chart back, the record is shown here.
    if (!SelectChannel(store_, window_, store_.CurrentChannel)) {
        ShowRecordAtNavigator(store_, window_);
    }
}

void LiveFramePath::Status(const QString& text) {
    window_.ShowStatus(text);
    emit statusShown(text);
}

void LiveFramePath::Problem(const QString& text) {
    Status(text);
    emit problemShown(text);
}

}  // namespace orventa
