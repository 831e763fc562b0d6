// The window program's start as a user sees it: the same libraries, the same
// steps as orventa-telemetry (startup, the window shown, the files of the
// command line imported), ending the process as soon as the window has been
// painted with the data, so that timing the whole process times the start.
// As the program does, it archives what it imports, on the archive's own
// thread, into $ORVENTA_ARCHIVE_DB (an SQLite file; without it the archive
// is off, as with --no-archive).
//
//   orventa_window_start [--click] [--no-archive] [FILE...]
//
// With --click it then clicks a channel, as a user's first click, and prints
// on standard error how long the window took to answer it (the click handled
// and the window painted again).

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "archive/archive_writer.h"
#include "config/settings.h"
#include "config/startup.h"
#include "decoding/record_store.h"
#include "ui/form1.h"

namespace {

// Calls done() after the next paint of the watched widget.
class PaintWatcher : public QObject {
  public:
    explicit PaintWatcher(std::function<void()> done) : done_(std::move(done)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && armed_) {
            armed_ = false;
            // After the widget's own painting.
            QTimer::singleShot(0, this, [this] { done_(); });
        }
        return QObject::eventFilter(watched, event);
    }

  public:
    bool armed_ = true;

  private:
    std::function<void()> done_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList files = QCoreApplication::arguments().mid(1);
    const bool click = files.removeAll(QStringLiteral("--click")) > 0;
    const bool noArchive = files.removeAll(QStringLiteral("--no-archive")) > 0;

    orventa::RecordStore store;
    orventa::Settings settings;
    orventa::Form1 window(store, settings);
    orventa::RunStartup(QCoreApplication::applicationDirPath(), settings, window);
    std::unique_ptr<orventa::ArchiveWriter> archiveWriter;
    if (const QString db = qEnvironmentVariable("ORVENTA_ARCHIVE_DB");
        !db.isEmpty() && !noArchive) {
        orventa::ArchiveTarget target;
        target.path = db;
        archiveWriter =
            std::make_unique<orventa::ArchiveWriter>(target, db + QStringLiteral("-queue"));
        window.UseArchive(target, archiveWriter.get(), {});
        if (const QString problem = archiveWriter->Start(); !problem.isEmpty()) {
            std::fprintf(stderr, "the archive cannot start: %s\n", qPrintable(problem));
            return 1;
        }
    }
    // The chart stands for the data: its paint comes with the window's.
    auto* chart = window.findChild<QWidget*>(QStringLiteral("MSChart1"));
    QElapsedTimer clickTimer;
    PaintWatcher* watcher = nullptr;
    watcher = new PaintWatcher([&] {
        if (!click || clickTimer.isValid()) {
            if (clickTimer.isValid()) {
                std::fprintf(stderr, "first click answered in %.1f ms\n",
                             clickTimer.nsecsElapsed() / 1e6);
            }
            std::fflush(stderr);
            ::_exit(0);  // no teardown: the start is what is timed
        }
        auto* option = window.findChild<QAbstractButton*>(QStringLiteral("Option1(18)"));
        watcher->armed_ = true;
        clickTimer.start();
        option->click();
    });
    watcher->armed_ = false;
    chart->installEventFilter(watcher);
    window.show();
    if (!files.isEmpty()) {
        window.ImportFilesAtStart(files);
    }
    // The first paint from here on shows the imported data.
    watcher->armed_ = true;
    chart->update();
    return QApplication::exec();
}
