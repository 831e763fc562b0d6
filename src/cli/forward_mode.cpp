/*
 * Sends the data frames of named files through a SidsForwarder and stays until they are delivered
 * or waiting longer is pointless. The configuration is turned into a station first, and without a
 * usable one no file is read. The import then hands each data frame to a tap that collects it, the
 * whole list is queued in one call, and an event loop runs while a timer asks RunEnd whether to
 * stop. What is left is reported at the end and decides the exit status.
 */
#include "forward_mode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "config/conf_ini.h"
#include "config/program_info.h"
#include "config/settings.h"
#include "console.h"
#include "decoding/in_memory_main_window.h"
#include "forwarding/sids_request.h"
#include "sources/named_files_import.h"
#include "sources/sample_data.h"

namespace orventa {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

}  // namespace

// Returns a forwarder that has started, owned by the caller, or null after at least one message on
// standard error. Null covers a missing or unreadable configuration, an incomplete station and a
// failed start alike.
std::unique_ptr<SidsForwarder> StartForwarding(const CliOptions& options) {
    if (options.configFile.isEmpty()) {
        PrintError(QStringLiteral(
            "--forward needs SIDS_URL, SIDS_CALLSIGN, SIDS_LATITUDE, SIDS_LONGITUDE and "
            "SIDS_NORAD_ID in conf.ini, and no conf.ini was found (see --config)"));
        return nullptr;
    }
    QFile file(options.configFile);
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(options.configFile, file.errorString()));
        return nullptr;
    }
    Settings settings;
    // ApplyConfigText wants a window as well as the settings; this one only serves that call and
    // is dropped on return.
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    ApplyConfigText(file.readAll(), settings, window);
    const SidsStationResult sids = ParseSidsKeys(settings.SidsKeyTexts);
    // Problems are printed even when a station came out, so a start that succeeds can still be
    // preceded by complaints about the keys.
    for (const QString& problem : sids.problems) {
        PrintError(options.configFile + QStringLiteral(": ") + problem);
    }
    if (!sids.station) {
        // The general hint is only for a configuration that gave no specific problem; otherwise
        // the lines above have already told the reason.
        if (sids.problems.isEmpty()) {
            PrintError(QStringLiteral("--forward needs SIDS_URL, SIDS_CALLSIGN, SIDS_LATITUDE, "
                                      "SIDS_LONGITUDE and SIDS_NORAD_ID in %1")
                           .arg(options.configFile));
        }
        return nullptr;
    }
    auto forwarder =
        std::make_unique<SidsForwarder>(*sids.station, UserOutboxPath(), ProgramVersion());
    // Connected before Start, so that a signal emitted while starting is printed too.
    QObject::connect(forwarder.get(), &SidsForwarder::problem, &PrintError);
    QObject::connect(forwarder.get(), &SidsForwarder::recovered, &PrintError);
    if (const QString reason = forwarder->Start(); !reason.isEmpty()) {
        PrintError(QStringLiteral("SiDS forwarding cannot start: ") + reason);
        return nullptr;
    }
    return forwarder;
}

namespace {

// How long a run waits for a server that asked for a pause (Retry-After),
// and for another program that sends the outbox to make progress.
constexpr qint64 kLongestWaitMs = 60 * 1000;

// Whether the run has done what it can: every server has its frames, or
// failed with no quick retry in sight; without the role, the program that
// sends made no progress for a while.
class RunEnd {
  public:
    // The clock starts here because elapsed() has no meaning on a timer that was never started.
    explicit RunEnd(const SidsForwarder& forwarder) : forwarder_(forwarder) { progress_.start(); }

    // Meant to be asked again and again: without the sending role, each call compares the counts
    // with those of the call before, and only a change between calls restarts the clock.
    bool Reached() {
        if (forwarder_.Idle()) {
            return true;
        }
        if (!forwarder_.Sends()) {
            const QString counts = forwarder_.CountsText();
            // Any change of the text counts as progress. If it last changed 10 seconds into the
            // run, the end is reached once 70 seconds have passed.
            if (counts != lastCounts_) {
                lastCounts_ = counts;
                progress_.restart();
            }
            return progress_.elapsed() > kLongestWaitMs;
        }
        // One server that may still get on keeps the run going, whatever state the others are in.
        for (const SidsForwarder::ServerState& server : forwarder_.Servers()) {
            if (server.queued == 0 && !server.inFlight) {
                continue;
            }
            // A pause the server asked for is waited out up to the limit: retryMs of 30000 goes on
            // waiting, 120000 does not. A negative retryMs never counts as a short pause.
            const bool shortPause = server.serverAsked && server.retryMs >= 0 &&
                                    server.retryMs <= kLongestWaitMs;
            if (server.inFlight || !server.failing || shortPause) {
                return false;
            }
        }
        return true;
    }

  private:
    const SidsForwarder& forwarder_;
    QElapsedTimer progress_;
    QString lastCounts_;
};

}  // namespace

int RunForwardFiles(const CliOptions& options) {
    const std::unique_ptr<SidsForwarder> forwarder = StartForwarding(options);
    if (!forwarder) {
        return kExitUsage;
    }
    // Read before anything is queued here, so that the summary can tell earlier frames from those
    // of this run.
    const int waiting = forwarder->Queued();
    if (options.retryRejected) {
        int withoutBytes = 0;
        const int again = forwarder->RetryRejected(&withoutBytes);
        PrintError(QStringLiteral("%1 rejected frames go out again").arg(again));
        if (withoutBytes > 0) {
            PrintError(QStringLiteral("%1 frames were rejected before this version kept the bytes "
                                      "of rejected frames, and cannot be sent again; "
                                      "--forward with their log sends them")
                           .arg(withoutBytes));
        }
    }

    // The files are read as the imports read them; every data frame they
    // hold is collected with its time on the way.
    RecordStore store;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    window.showsAddressLine = false;
    QList<ForwardFrame> frames;
    int timeless = 0;
    // The tap holds frames and timeless by reference, so it may fire only while this function
    // runs. It has to be set before the import, which calls it along the way.
    store.DataFrameTap = [&](QByteArrayView frame, const QString& rxTime,
                             RecordStore::FrameOrigin) {
        const QString timestamp = SidsTimestamp(rxTime);
        if (timestamp.isEmpty()) {
            ++timeless;
        } else {
            // A QByteArrayView owns no bytes, so the frame is copied to outlast the call.
            frames.append(ForwardFrame{frame.toByteArray(), timestamp});
        }
    };
    QStringList files = options.files;
    for (QString& path : files) {
        if (path == u'-') {
            path = QStringLiteral("/dev/stdin");
        }
    }
    QStringList samples;
    // A file that cannot be read does not stop the run: the frames of the others are still
    // forwarded, and the failure shows in the exit status.
    const auto failures = ImportNamedFiles(store, window, files, false, &samples);
    for (const auto& failure : failures) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(failure.path, failure.reason));
    }
    for (const QString& sample : samples) {
        PrintError(sample + SampleDataNote());
    }
    if (timeless > 0) {
        PrintError(QStringLiteral("%1 frames have no reception time that can be read and are not "
                                  "forwarded")
                       .arg(timeless));
    }
    const EnqueueCounts counts = forwarder->EnqueueAll(frames);
    // The list holds only frames with a time, so the others are added back: 8 collected and 2
    // without a time make 10 read.
    PrintError(QStringLiteral("%1 frames read: %2 to forward, %3 forwarded or queued before, "
                              "%4 without a reception time; %5 waited from an earlier run")
                   .arg(frames.size() + timeless)
                   .arg(counts.added + counts.inMemory)
                   .arg(counts.known)
                   .arg(timeless)
                   .arg(waiting));
    if (!forwarder->Sends()) {
        PrintError(QStringLiteral("%1 sends the outbox now; this run waits while it delivers")
                       .arg(forwarder->Sender()));
    }

    // Until all are delivered, or the servers cannot take them now: then
    // they are safe in the outbox and the next run, or the program that
    // sends, sends them.
    const qint64 rejectedBefore = forwarder->Rejected();
    RunEnd end(*forwarder);
    // Asked once before the loop, so that a run with nothing to deliver ends without waiting for
    // the timer.
    if (!end.Reached()) {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (end.Reached()) {
                loop.quit();
            }
        });
        // The state is polled every 50 ms, since the end can come from time passing alone, with no
        // signal to announce it.
        check.start(50);
        loop.exec();
    }
    QCoreApplication::processEvents();  // what the forwarder has still to say
    PrintError(forwarder->CountsText());
    // Frames left out for want of a time were not forwarded: the run did
    // not do all it was asked.
    bool complete =
        forwarder->Idle() && failures.isEmpty() && counts.dropped == 0 && timeless == 0;
    // Only the growth since the count taken before the wait matters: 5 rejected then and 7 now are
    // reported as 2, and old rejections do not fail this run.
    if (const qint64 rejected = forwarder->Rejected() - rejectedBefore; rejected > 0) {
        PrintError(QStringLiteral("%1 frames were rejected; --forward --retry-rejected sends them "
                                  "again")
                       .arg(rejected));
        complete = false;
    }
    // Frames still queued are named with the place they wait in and who sends them next, which
    // depends on whether this run held the sending role.
    if (!forwarder->Idle()) {
        PrintError(QStringLiteral("%1 frames wait in %2 and are sent by %3")
                       .arg(forwarder->Queued())
                       .arg(forwarder->OutboxPath())
                       .arg(forwarder->Sends()
                                ? QStringLiteral("the next --forward run or by the window")
                                : forwarder->Sender()));
    }
    if (forwarder->Unwritten() > 0) {
        PrintError(QStringLiteral("%1 notes of this run could not be written into %2; frames they "
                                  "name may be sent again")
                       .arg(forwarder->Unwritten())
                       .arg(forwarder->OutboxPath()));
        complete = false;
    }
    // One shortfall is enough for a failure status, even when all other frames were delivered: an
    // unread file, a frame dropped, rejected or without a time, a forwarder not idle, or an
    // unwritten note.
    return complete ? 0 : kExitFailure;
}

}  // namespace orventa
