#include "forward_mode.h"

#include <QCoreApplication>
#include <QFile>

#include "config/conf_ini.h"
#include "config/program_info.h"
#include "config/settings.h"
#include "console.h"
#include "decoding/in_memory_main_window.h"
#include "forwarding/sids_request.h"
#include "sources/named_files_import.h"

namespace orventa {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

}  // namespace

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
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    ApplyConfigText(file.readAll(), settings, window);
    const SidsStationResult sids = ParseSidsKeys(settings.SidsKeyTexts);
    for (const QString& problem : sids.problems) {
        PrintError(options.configFile + QStringLiteral(": ") + problem);
    }
    if (!sids.station) {
        if (sids.problems.isEmpty()) {
            PrintError(QStringLiteral("--forward needs SIDS_URL, SIDS_CALLSIGN, SIDS_LATITUDE, "
                                      "SIDS_LONGITUDE and SIDS_NORAD_ID in %1")
                           .arg(options.configFile));
        }
        return nullptr;
    }
    auto forwarder =
        std::make_unique<SidsForwarder>(*sids.station, UserOutboxPath(), ProgramVersion());
    QObject::connect(forwarder.get(), &SidsForwarder::problem, &PrintError);
    QObject::connect(forwarder.get(), &SidsForwarder::recovered, &PrintError);
    if (const QString reason = forwarder->Start(); !reason.isEmpty()) {
        PrintError(QStringLiteral("SiDS forwarding cannot start: ") + reason);
        return nullptr;
    }
    return forwarder;
}

int RunForwardFiles(const CliOptions& options) {
    const std::unique_ptr<SidsForwarder> forwarder = StartForwarding(options);
    if (!forwarder) {
        return kExitUsage;
    }
    const int waiting = forwarder->Queued();

    // The files are read as the imports read them; every data frame they
    // hold is collected with its time on the way.
    RecordStore store;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    window.showsAddressLine = false;
    QList<ForwardFrame> frames;
    int timeless = 0;
    store.DataFrameTap = [&](QByteArrayView frame, const QString& rxTime,
                             RecordStore::FrameOrigin) {
        const QString timestamp = SidsTimestamp(rxTime);
        if (timestamp.isEmpty()) {
            ++timeless;
        } else {
            frames.append(ForwardFrame{frame.toByteArray(), timestamp});
        }
    };
    QStringList files = options.files;
    for (QString& path : files) {
        if (path == u'-') {
            path = QStringLiteral("/dev/stdin");
        }
    }
    const auto failures = ImportNamedFiles(store, window, files, false);
    for (const auto& failure : failures) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(failure.path, failure.reason));
    }
    if (timeless > 0) {
        PrintError(QStringLiteral("%1 frames have no reception time that can be read and are not "
                                  "forwarded")
                       .arg(timeless));
    }
    const int added = forwarder->EnqueueAll(frames);
    if (added < 0) {
        return kExitFailure;  // said by the forwarder
    }
    PrintError(QStringLiteral("%1 frames read: %2 to forward, %3 forwarded or queued before; "
                              "%4 waited from an earlier run")
                   .arg(frames.size())
                   .arg(added)
                   .arg(frames.size() - added)
                   .arg(waiting));

    // Until all are delivered, or the server cannot take them now: then they
    // are safe in the outbox and the next run sends them.
    bool stopped = false;
    if (!forwarder->Idle()) {
        QObject::connect(forwarder.get(), &SidsForwarder::idle, &QCoreApplication::quit);
        QObject::connect(forwarder.get(), &SidsForwarder::retryScheduled, [&] {
            stopped = true;
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
    }
    PrintError(forwarder->CountsText());
    if (stopped) {
        PrintError(QStringLiteral("%1 frames wait in %2 and are sent by the next --forward run "
                                  "or by the window")
                       .arg(forwarder->Queued())
                       .arg(forwarder->OutboxPath()));
    }
    return stopped || !failures.isEmpty() ? kExitFailure : 0;
}

}  // namespace orventa
