// orventa-telemetry: the window program.

#include <QApplication>
#include <cstdio>

#include "config/settings.h"
#include "config/startup.h"
#include "decoding/record_store.h"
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
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "orventa-telemetry: no display found (neither DISPLAY nor WAYLAND_DISPLAY "
                     "is set).\nStart it from a desktop session, or with a virtual display: "
                     "xvfb-run ./run.sh\nFor decoding without a window use orventa-decode "
                     "(see orventa-decode --help).\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orventa-telemetry"));

    orventa::RecordStore store;
    orventa::Settings settings;
    orventa::Form1 window(store, settings);
    orventa::RunStartup(QCoreApplication::applicationDirPath(), settings, window);
    window.show();

    const QStringList files = QCoreApplication::arguments().mid(1);
    if (!files.isEmpty()) {
        for (const orventa::FileFailure& failure : window.ImportFilesAtStart(files)) {
            std::fprintf(stderr, "orventa-telemetry: %s\n", qPrintable(failure.text));
        }
    }
    return QApplication::exec();
}
