#include "live_mode.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "archive/archive_writer.h"
#include "archive_choice.h"
#include "outputs/csv_export.h"
#include "console.h"
#include "decoding/beacon_decoder.h"
#include "decoding/in_memory_main_window.h"
#include "delivery/live_delivery.h"
#include "forward_mode.h"
#include "live_csv_file.h"
#include "sources/live_client.h"
#include "sources/live_reconnect.h"

namespace orventa {

namespace {

// How long an ending run waits for the answer to a forwarded frame.
constexpr int kLastAnswerWaitMs = 3000;
// A QTimer holds at most 24.8 days; longer runs are timed a day at a time.
constexpr qint64 kLongestTimerMs = 24 * 3600 * 1000;

// Ctrl-C and SIGTERM end the event loop through a socket pair, so that the
// program leaves by its normal path.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

// Writes the text to standard output at once; why it could not, or an
// empty text.
QString WriteOut(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return {};
}

// Ends the event loop once the deadline has passed.
void QuitAt(const QDeadlineTimer& deadline) {
    const qint64 left = deadline.remainingTime();
    if (left == 0) {
        QCoreApplication::quit();
        return;
    }
    QTimer::singleShot(static_cast<int>(std::min(left, kLongestTimerMs)),
                       [deadline] { QuitAt(deadline); });
}

}  // namespace

int RunLiveMode(const CliOptions& options) {
    // The CSV goes to standard output, or is appended to the file of
    // --output, which is opened first: a run that cannot keep its rows
    // does not start.
    const bool csvToFile = !options.output.isEmpty() && options.output != u'-';
    LiveCsvFile csvFile;
    if (csvToFile) {
        if (const QString reason = csvFile.Open(options.output, CsvHeader()); !reason.isEmpty()) {
            PrintError(
                QStringLiteral("cannot write the CSV to %1: %2").arg(options.output, reason));
            return 1;
        }
    }

    RecordStore store;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    window.showsAddressLine = false;  // nobody sees it
    const QString logFolder =
        options.logDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.logDir;
    LiveKissClient client(store, window, logFolder);
    client.SetServer(options.liveHost, options.livePort);
    client.SetDailyLogLimit(options.logLimitMegabytes * LiveKissLog::kMegabyte);

    // Every frame, once logged, to forwarding and the archive, each of
    // which keeps it durably before the next one is read.
    LiveDelivery delivery(client);
    QObject::connect(&delivery, &LiveDelivery::problem, &PrintError);
    std::unique_ptr<SidsForwarder> forwarder;
    if (options.forward) {
        forwarder = StartForwarding(options);
        if (!forwarder) {
            return 2;
        }
        delivery.SetForwarder(forwarder.get());
    }

    // Frames into the archive: kept in its queue at once, written on the
    // writer's thread, so that a slow or absent database never holds up the
    // frames.
    std::unique_ptr<ArchiveWriter> archiveWriter;
    if (options.archive) {
        std::optional<ArchiveTarget> target = ChooseArchive(options);
        if (!target) {
            return 2;
        }
        if (options.sameBeaconSeconds) {
            target->sameBeaconSeconds = *options.sameBeaconSeconds;
        }
        archiveWriter = std::make_unique<ArchiveWriter>(*target, UserArchiveQueuePath());
        QObject::connect(archiveWriter.get(), &ArchiveWriter::problem, &PrintError);
        QObject::connect(archiveWriter.get(), &ArchiveWriter::recovered, &PrintError);
        QObject::connect(archiveWriter.get(), &ArchiveWriter::notice, &PrintError);
        if (const QString reason = archiveWriter->Start(); !reason.isEmpty()) {
            PrintError(QStringLiteral("the archive cannot start: ") + reason);
            return 1;
        }
        delivery.SetArchive(archiveWriter.get(), ArchiveStation(options));
    }

    // An IPv6 address is written in brackets, as it was given.
    const QString address =
        (options.liveHost.contains(u':') ? u'[' + options.liveHost + u']' : options.liveHost) +
        u':' + QString::number(options.livePort);
    LiveReconnector reconnector(client);
    QObject::connect(&client, &LiveKissClient::connected,
                     [&] { PrintError(QStringLiteral("connected to %1").arg(address)); });
    QObject::connect(&reconnector, &LiveReconnector::waiting,
                     [&](const QString& reason, int seconds) {
                         PrintError(reason);
                         PrintError(QStringLiteral("connecting again in %1 s").arg(seconds));
                     });
    // Every fault the window's status line would show; the line of each
    // logged frame stays quiet.
    QObject::connect(&client, &LiveKissClient::problemShown, &PrintError);
    bool storeFullSaid = false;
    QObject::connect(&client, &LiveKissClient::storeFull, [&] {
        if (!storeFullSaid) {
            storeFullSaid = true;
            PrintError(StoreFullMessage() + QStringLiteral("; they are still logged"));
        }
    });
    int received = 0;
    // A row the file did not take ends the run, which fails: the rows
    // after it would be missing from the file.
    bool csvFailed = false;
    QObject::connect(&client, &LiveKissClient::recordCounted, [&](int n) {
        ++received;
        std::string row;
        AppendCsvValueRow(row, store, n);
        if (csvFailed) {
            return;
        }
        const QString reason = csvToFile ? csvFile.Append(row) : WriteOut(row);
        if (!reason.isEmpty()) {
            csvFailed = true;
            PrintError(QStringLiteral("cannot write the CSV to %1: %2")
                           .arg(csvToFile ? options.output : QStringLiteral("standard output"),
                                reason));
            QCoreApplication::quit();
        }
    });

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &client);
        QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
        // A SIGINT that was ignored when the program started (a background
        // job of a shell) stays ignored: Ctrl-C is meant for the foreground.
        struct sigaction previous {};
        if (::sigaction(SIGINT, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            std::signal(SIGINT, OnSignal);
        }
        std::signal(SIGTERM, OnSignal);
    }
    if (options.duration) {
        const auto ms = static_cast<qint64>(std::ceil(*options.duration * 1000));
        QuitAt(QDeadlineTimer(std::chrono::milliseconds(ms)));
    }

    if (csvToFile) {
        PrintError(QStringLiteral("appending the CSV rows to %1").arg(options.output));
    } else if (const QString reason = WriteOut(CsvHeader()); !reason.isEmpty()) {
        PrintError(QStringLiteral("cannot write the CSV to standard output: ") + reason);
        return 1;
    }
    // Said before the first frame: where the log goes when the folder
    // asked for cannot take it.
    if (const QString notice = client.PrepareLogFolder(); !notice.isEmpty()) {
        PrintError(notice);
    }
    PrintError(QStringLiteral("connecting to %1, logging to %2")
                   .arg(address, client.Log().ActiveFolder()));
    // A frame that the end of the last run caught between the log and the
    // journals goes on now.
    delivery.ResumeFromLog();
    reconnector.Start();
    QCoreApplication::exec();
    reconnector.Stop();
    client.Disconnect();  // what has been received is still decoded and logged
    PrintError(QStringLiteral("ended: %1 records received").arg(received));
    if (forwarder) {
        // The answer to a request on its way is awaited a little, so that a
        // frame the server took is not sent again by the next run; what is
        // still queued stays in the outbox for it.
        if (forwarder->InFlight()) {
            QEventLoop answer;
            QObject::connect(forwarder.get(), &SidsForwarder::countsChanged, &answer,
                             &QEventLoop::quit);
            QTimer::singleShot(kLastAnswerWaitMs, &answer, &QEventLoop::quit);
            answer.exec();
        }
        PrintError(forwarder->CountsText());
    }
    if (archiveWriter) {
        archiveWriter->Finish();
        PrintError(QStringLiteral("archive: %1 frames written, %2 wait in %3")
                       .arg(archiveWriter->Written())
                       .arg(archiveWriter->Waiting())
                       .arg(archiveWriter->QueuePath()));
    }
    if (csvFailed) {
        return 1;
    }
    // A run that never reached its server did not do what it was asked.
    if (!reconnector.EverConnected()) {
        PrintError(QStringLiteral("never connected to %1").arg(address));
        return 1;
    }
    return 0;
}

}  // namespace orventa
