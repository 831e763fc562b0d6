// orventa-telemetry: the window program.

#include <QApplication>
#include <cstdio>
#include <memory>

#include "app/app_options.h"
#include "app/window_startup.h"
#include "archive/archive_target.h"
#include "archive/archive_writer.h"
#include "archive/sql_messages.h"
#include "config/program_info.h"
#include "config/settings.h"
#include "config/startup.h"
#include "decoding/record_store.h"
#include "forwarding/sids_forwarder.h"
#include "ui/form1.h"

namespace {

// Without a display the toolkit would abort with a message of its own; say
// what to do instead.
bool DisplayAvailable() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
    // The archive's troubles are the status line's to tell, not the
    // database drivers' on the terminal.
    orventa::KeepDriverMessagesQuiet();
    // --help, --version and --paths answer without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const orventa::AppArguments parsed = orventa::ParseAppArguments(arguments);
    using Action = orventa::AppArguments::Action;
    switch (parsed.action) {
        case Action::Print:
            std::fputs(qPrintable(parsed.text), stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        case Action::UsageError:
            std::fputs(qPrintable(parsed.text), stderr);
            return 2;
        case Action::ShowPaths: {
            QCoreApplication core(argc, argv);
            std::fputs(qPrintable(orventa::PathsReport(QCoreApplication::applicationDirPath())),
                       stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        case Action::Run:
            break;
    }
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "orventa-telemetry: no display found (neither DISPLAY nor WAYLAND_DISPLAY "
                     "is set).\nStart it from a desktop session, or with a virtual display: "
                     "xvfb-run orventa-telemetry\nFor decoding without a window use orventa-decode "
                     "(see orventa-decode --help).\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orventa-telemetry"));
    // Wayland matches the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orventa.Telemetry"));

    orventa::RecordStore store;
    orventa::Settings settings;
    orventa::Form1 window(store, settings);
    const orventa::WindowServices services = orventa::RunWindowStartup(
        orventa::UserStartupPlaces(QCoreApplication::applicationDirPath()), settings, window,
        orventa::DefaultArchivePath());
    store.Limits = settings.Limits;  // the value boxes show them
    // Frames shared with the satellite's team, when conf.ini says where.
    std::unique_ptr<orventa::SidsForwarder> forwarder;
    if (services.sids) {
        forwarder = std::make_unique<orventa::SidsForwarder>(
            *services.sids, orventa::UserOutboxPath(), orventa::ProgramVersion());
        if (const QString problem = forwarder->Start(); !problem.isEmpty()) {
            window.ShowStatus(QStringLiteral("SiDS forwarding is off: ") + problem);
            forwarder.reset();
        } else {
            window.ShareLiveFrames(*forwarder);
        }
    }
    // Every frame received or imported goes into the archive as well.
    std::unique_ptr<orventa::ArchiveWriter> archiveWriter;
    if (services.archive) {
        archiveWriter = std::make_unique<orventa::ArchiveWriter>(*services.archive,
                                                                 orventa::UserArchiveQueuePath());
    }
    window.UseArchive(services.archive, archiveWriter.get(),
                      settings.SidsKeyTexts.callsign.trimmed());
    if (archiveWriter) {
        if (const QString problem = archiveWriter->Start(); !problem.isEmpty()) {
            window.ShowStatus(QStringLiteral("The archive takes no frames: ") + problem);
        }
    }
    window.ResumeLiveDelivery();
    window.show();
    if (parsed.connect) {
        window.ConnectAtStart();
    }

    if (!parsed.files.isEmpty()) {
        for (const orventa::FileFailure& failure : window.ImportFilesAtStart(parsed.files)) {
            std::fprintf(stderr, "orventa-telemetry: %s\n", qPrintable(failure.text));
        }
    }
    const int status = QApplication::exec();
    if (archiveWriter) {
        // What is still on its way is written, or kept in the queue.
        archiveWriter->Finish();
    }
    return status;
}
