#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

namespace orventa {

class ArchiveFeed;
class ArchiveWriter;
class LiveKissClient;
class SidsForwarder;

// The way of every frame the TCP client receives, the same for the window
// and orventa-decode --live: decoded, then in the daily log, then handed to
// SiDS forwarding and to the archive, each of which keeps it durably (its
// journal entry written and synced) before it returns. A crash between the
// log and the journals is made good at the next start: ResumeFromLog()
// hands the last frames of the newest daily log over again, and those that
// arrived are passed over there (the outbox knows them, the archive holds
// them). Frames the daily log refuses for its limit go no further.
class LiveDelivery : public QObject {
    Q_OBJECT

  public:
    // How many of the log's last frames ResumeFromLog() hands over again.
    static constexpr int kResumedFrames = 8;

    explicit LiveDelivery(LiveKissClient& client, QObject* parent = nullptr);
    ~LiveDelivery() override;

    // Where the frames go; either may be left out. station: the receiving
    // station's callsign, kept with the archived frames.
    void SetForwarder(SidsForwarder* forwarder);
    void SetArchive(ArchiveWriter* writer, const QString& station);

    // Hands the last frames of the newest daily log in the client's log
    // folders over again. Returns how many it handed over.
    int ResumeFromLog();

    // Frames handed over since the start, and those of them that forwarding
    // or the archive could keep only in memory.
    qint64 Delivered() const { return delivered_; }
    qint64 NotDurable() const { return notDurable_; }

  signals:
    // Said once per day's log that reaches its limit.
    void problem(const QString& text);

  private:
    void Deliver(const QByteArray& frame, const QString& rxTime);

    LiveKissClient& client_;
    SidsForwarder* forwarder_ = nullptr;
    ArchiveWriter* writer_ = nullptr;
    std::unique_ptr<ArchiveFeed> feed_;
    QSet<QString> limitSaidFor_;
    qint64 delivered_ = 0;
    qint64 notDurable_ = 0;
    bool lastDurable_ = true;
};

}  // namespace orventa
