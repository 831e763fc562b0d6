// The window's side of the telemetry archive: the frames of the TCP client
// and of every import go to the writer; "Open from archive…" loads a time
// range back into the store.

#include "archive/archive_feed.h"
#include "archive/archive_load.h"
#include "archive/archive_writer.h"
#include "archive_range_dialog.h"
#include "delivery/live_delivery.h"
#include "form1.h"

#include "chart_window.h"
#include "sharing_lamps.h"

#include <QTimer>
#include "sources/live_client.h"

namespace orventa {

Form1::~Form1() {
    store_.DataFrameTap = nullptr;  // it feeds this window's archive feed
}

void Form1::UseArchive(const std::optional<ArchiveTarget>& target, ArchiveWriter* writer,
                       const QString& station) {
    archiveTarget_ = target;
    if (chartWindow_ != nullptr) {
        chartWindow_->UseArchive(target);
    }
    if (writer == nullptr) {
        return;
    }
    // The writer's thread reads the times, so that an import does not.
    archiveFeed_ = std::make_unique<ArchiveFeed>(
        ArchiveFeed::PackedSink([writer](const PackedFrames& batch) { writer->Add(batch); }),
        station);
    archiveFeed_->TapImports(store_);
    // Live frames go into the archive's queue as they are logged.
    Delivery().SetArchive(writer, station);
    // Said once when the archive stops taking frames, once when it takes
    // them again; the state stays on the archive's lamp.
    archiveWriter_ = writer;
    const auto note = [this](const QString& text) {
        archiveNote_ = text;
        ShowStatus(text);
        ShowArchiveState();
    };
    connect(writer, &ArchiveWriter::problem, this, note);
    connect(writer, &ArchiveWriter::recovered, this, note);
    connect(writer, &ArchiveWriter::notice, this, note);
    connect(writer, &ArchiveWriter::archived, this, &Form1::ShowArchiveState);
    // Frames waiting come and go without a signal of their own.
    auto* refresh = new QTimer(this);
    connect(refresh, &QTimer::timeout, this, &Form1::ShowArchiveState);
    refresh->start(1000);
    ShowArchiveState();
}

void Form1::ShowArchiveState() {
    if (archiveWriter_ == nullptr) {
        return;
    }
    using State = SharingLamps::State;
    const qint64 waiting = archiveWriter_->Waiting();
    const State state = archiveWriter_->Failing() ? State::Failing
                        : waiting > 0            ? State::Waiting
                                                 : State::Working;
    QString toolTip = QStringLiteral("Archive: %1; %2 frames written by this program, %3 wait in %4")
                          .arg(archiveWriter_->Target().Describe())
                          .arg(archiveWriter_->Written())
                          .arg(waiting)
                          .arg(archiveWriter_->QueuePath());
    if (!archiveNote_.isEmpty()) {
        toolTip += u'\n' + archiveNote_;
    }
    sharingLamps_->SetArchive(state, toolTip);
}

LiveDelivery& Form1::Delivery() {
    if (!delivery_) {
        delivery_ = std::make_unique<LiveDelivery>(*winsock1_);
        connect(delivery_.get(), &LiveDelivery::problem, this, &Form1::ShowStatus);
    }
    return *delivery_;
}

void Form1::ResumeLiveDelivery() {
    if (delivery_) {
        delivery_->ResumeFromLog();
    }
}

void Form1::SetArchiveRangeDialog(ArchiveRangeDialog& dialog) {
    rangeDialog_ = &dialog;
}

void Form1::FlushArchiveFeed() {
    if (archiveFeed_) {
        archiveFeed_->Flush();
    }
}

void Form1::OpenFromArchive() {
    if (!archiveTarget_) {
        ShowStatus(QStringLiteral("The archive is off (ARCHIVE=off in conf.ini)"));
        return;
    }
    const std::optional<ArchiveRange> range = rangeDialog_->AskRange();
    if (!range) {
        return;
    }
    TelemetryArchive archive;
    if (const QString reason = archive.Open(*archiveTarget_, false); !reason.isEmpty()) {
        ShowStatus(QStringLiteral("The archive cannot be opened: ") + reason);
        return;
    }
    LoadArchiveRange(store_, *this, archive, range->from, range->to);
}

}  // namespace orventa
