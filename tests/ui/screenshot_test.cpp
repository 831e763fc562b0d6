/*
 * Checks how a screenshot gets its name, how the converter program is found, and the whole command
 * from grab to conversion. The command runs on a small client widget painted in flat colours, so
 * counting pixels tells what was in the picture. Clock and converter start are functions in the
 * tools object; the fixture replaces both, which makes names predictable and records the arguments
 * without starting a program. One test puts the real converter back in. Status texts and message
 * boxes are collected by an in-memory window.
 */
#include "ui/screenshot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWidget>
#include <vector>

#include "config/program_info.h"
#include "decoding/in_memory_main_window.h"
#include "support/file_size_limit.h"

namespace orventa {
namespace {

// The one clock reading used here; names that come from the clock repeat it to the second.
const QDateTime kNow(QDate(2026, 12, 13), QTime(9, 30, 0), Qt::UTC);

TEST(ScreenshotPaths, NameFollowsTheCurrentFileOrTheClock) {
    struct Case {
        QString currentPath;
        QString bitmap;
        QString png;
    };
    // Only the last extension is dropped, so pass.2021.kss keeps its .2021. A dot in a folder name
    // is no extension: /sat.data/x gives x. An empty path falls back to the clock.
    const std::vector<Case> cases = {
        {"/logs/2021-02-03_orventa.kss", "/shots/2021-02-03_orventa.bmp",
         "/shots/2021-02-03_orventa.png"},
        {"/data/pass.csv", "/shots/pass.bmp", "/shots/pass.png"},
        {"quillet.tlm", "/shots/quillet.bmp", "/shots/quillet.png"},
        {"/data/noextension", "/shots/noextension.bmp", "/shots/noextension.png"},
        {"/sat.data/x", "/shots/x.bmp", "/shots/x.png"},
        {"/data/pass.2021.kss", "/shots/pass.2021.bmp", "/shots/pass.2021.png"},
        {"", "/shots/orventa-telemetry_2026-12-13_09-30-00.bmp",
         "/shots/orventa-telemetry_2026-12-13_09-30-00.png"},
    };
    for (const Case& c : cases) {
        // The name is made once and used for both paths, so bitmap and PNG always belong together.
        // The folder is passed with its closing slash.
        const QString base = ScreenshotBaseName(c.currentPath, kNow);
        EXPECT_EQ(ScreenshotBitmapPath("/shots/", base), c.bitmap) << c.currentPath.toStdString();
        EXPECT_EQ(ScreenshotPngPath("/shots/", base), c.png) << c.currentPath.toStdString();
    }
    // The clock's reading counts in UTC, whatever zone it comes in.
    EXPECT_EQ(ScreenshotBaseName("", kNow.toTimeZone(QTimeZone(2 * 3600))),
              "orventa-telemetry_2026-12-13_09-30-00");
}

TEST(ScreenshotPaths, ConverterIsFoundBesideTheProgramBeforeThePath) {
    QTemporaryDir programFolder;
    QTemporaryDir pathFolder;
    ASSERT_TRUE(programFolder.isValid() && pathFolder.isValid());
    // Makes a file under the converter's name; what counts is whether its owner may execute it, as
    // the script itself is not run.
    const auto makeTool = [](const QString& path, bool executable) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.setPermissions(executable ? file.permissions() | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
    };
    // PATH belongs to the whole process, so it is saved here and put back before the last check.
    const QByteArray savedPath = qgetenv("PATH");
    // With a single temporary folder as PATH, a converter elsewhere on the machine's own PATH
    // cannot be found by accident.
    qputenv("PATH", pathFolder.path().toLocal8Bit());
    // Where the package is installed on this machine, its converter comes
    // before the PATH.
    const QFileInfo installed(InstalledHelperPath(QStringLiteral("nconvert")));
    const QString fromPath = installed.isExecutable() ? installed.absoluteFilePath()
                                                      : pathFolder.filePath("nconvert");

    // With no converter in either folder the result is an empty string, unless the package is
    // installed on this machine.
    EXPECT_EQ(FindConverter(programFolder.path()),
              installed.isExecutable() ? installed.absoluteFilePath() : QString());
    makeTool(pathFolder.filePath("nconvert"), true);
    EXPECT_EQ(FindConverter(programFolder.path()), fromPath);
    makeTool(programFolder.filePath("nconvert"), false);  // not a program: skipped
    EXPECT_EQ(FindConverter(programFolder.path()), fromPath);
    // The same file wins as soon as it is executable, so the program's folder comes before both
    // the installed package and the PATH.
    QFile::setPermissions(programFolder.filePath("nconvert"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(FindConverter(programFolder.path()), programFolder.filePath("nconvert"));

    qputenv("PATH", savedPath);
    // The build puts the converter beside the programs, the tests included.
    EXPECT_EQ(FindConverter(QCoreApplication::applicationDirPath()),
              QString(ORVENTA_NCONVERT_PATH));
}

// Keeps every status text and what the two controls showed while the window
// repainted before the grab.
class RecordingWindow : public InMemoryMainWindow {
  public:
    void ShowStatus(const QString& text) override {
        // The base class goes on keeping its own record; the list beside it holds the whole
        // sequence.
        InMemoryMainWindow::ShowStatus(text);
        statuses.append(text);
    }
    void ProcessPendingEvents() override {
        InMemoryMainWindow::ProcessPendingEvents();
        // Adds one entry for each call, true if either control could still be seen. Both pointers
        // must be set before the first call.
        controlsVisibleWhileRepainting.push_back(check1->isVisible() || command1->isVisible());
        // Real events run here as well, so the client widget does repaint without the hidden
        // controls.
        QCoreApplication::processEvents();
    }

    // Set by the fixture's constructor; the client widget owns both controls.
    QWidget* check1 = nullptr;
    QWidget* command1 = nullptr;
    QStringList statuses;
    std::vector<bool> controlsVisibleWhileRepainting;
};

// Three colours that share no value, so a pixel belongs to exactly one kind of area.
const QColor kClientColour(200, 0, 0);
const QColor kControlColour(0, 200, 0);
const QColor kMarkColour(0, 0, 200);

QWidget* Filled(QWidget* widget, const QColor& colour, const QRect& geometry) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // A child widget does not paint its palette's window colour unless this is set; without it the
    // controls and the mark would leave no trace in the picture.
    widget->setAutoFillBackground(true);
    widget->setGeometry(geometry);
    return widget;
}

class ScreenshotCommand : public ::testing::Test {
  protected:
    ScreenshotCommand() {
        Filled(&client, kClientColour, QRect(0, 0, 160, 100));
        // The children belong to the client, which deletes them. Both controls lie fully inside
        // its 160 x 100 pixels, so they would show in a grab that did not hide them.
        check1 = Filled(new QWidget(&client), kControlColour, QRect(120, 70, 30, 20));
        command1 = Filled(new QWidget(&client), kControlColour, QRect(5, 75, 30, 20));
        Filled(new QWidget(&client), kMarkColour, QRect(60, 10, 20, 20));
        // Shown after the children are made: a child added to a visible widget stays hidden until
        // it is shown itself.
        client.show();
        window.check1 = check1;
        window.command1 = command1;
        settings.ImageFolder = folder.path() + u'/';
        // A name no shell would take unquoted.
        store.CurrentPath = QStringLiteral("/logs/it's a $(pass) 1.kss");
        tools.utcNow = [] { return kNow; };
        // Stands in for starting the program: it keeps the arguments and answers with
        // converterStarts, which a test may switch off.
        tools.startConverter = [this](const QStringList& arguments) {
            launches.append(arguments);
            return converterStarts;
        };
    }

    void Take() {
        TakeScreenshot(&client, check1, command1, picture2, settings, store, window, tools);
    }
    bool ControlsVisible() const { return check1->isVisible() && command1->isVisible(); }

    // Declared before the two path constants at the end, whose initialisers call it; members are
    // built in the order of declaration.
    QTemporaryDir folder;
    QWidget client;
    QWidget* check1;
    QWidget* command1;
    QImage picture2;
    Settings settings;
    RecordStore store;
    RecordingWindow window;
    ScreenshotTools tools;
    QList<QStringList> launches;
    bool converterStarts = true;

    const QString bitmap = folder.filePath("it's a $(pass) 1.bmp");
    const QString png = folder.filePath("it's a $(pass) 1.png");
};

TEST_F(ScreenshotCommand, SavesTheClientAreaWithoutTheControlsAndStartsTheConverter) {
    {
        // The inner block closes the file before the command writes to the same path.
        QFile old(bitmap);  // an earlier screenshot of the same file is replaced
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    Take();

    // Exactly one entry, and false: the window repainted once between hiding the controls and
    // showing them again.
    EXPECT_EQ(window.controlsVisibleWhileRepainting, std::vector<bool>{false});
    EXPECT_TRUE(ControlsVisible());
    EXPECT_EQ(window.statuses, QStringList({bitmap + " saved", png + " converted and saved"}));
    EXPECT_TRUE(window.messageBoxes.isEmpty());
    // The path stays one element of the list, with its blanks, quote and dollar sign, so no
    // quoting is needed.
    EXPECT_EQ(launches,
              QList<QStringList>({{"-out", "png", "-colors", "256", "-quiet", "-D", bitmap}}));

    // Naming the format makes the load fail if something other than a bitmap was written under the
    // .bmp name.
    const QImage saved(bitmap, "BMP");
    ASSERT_EQ(saved.size(), client.size());
    EXPECT_EQ(picture2.size(), client.size());
    int clientPixels = 0;
    int mark = 0;
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            const QColor pixel = saved.pixelColor(x, y);
            // A comparison counts as 0 or 1, so the sums are numbers of pixels.
            clientPixels += pixel == kClientColour;
            mark += pixel == kMarkColour;
        }
    }
    EXPECT_EQ(mark, 20 * 20);
    // Of 160 * 100 = 16000 pixels, 400 belong to the mark and the other 15600 must have the
    // client's colour. A control in the picture would take up to 600 of them.
    EXPECT_EQ(clientPixels, saved.width() * saved.height() - mark) << "the controls were drawn";
}

TEST_F(ScreenshotCommand, BeforeAnyFileTheNameComesFromTheClock) {
    store.CurrentPath.clear();
    Take();
    const QString name = folder.filePath("orventa-telemetry_2026-12-13_09-30-00");
    EXPECT_EQ(window.statuses,
              QStringList({name + ".bmp saved", name + ".png converted and saved"}));
    EXPECT_TRUE(QFile::exists(name + ".bmp"));
}

TEST_F(ScreenshotCommand, MissingConverterIsReportedAndTheBitmapStays) {
    converterStarts = false;
    Take();
    EXPECT_EQ(window.messageBoxes, QStringList{"Error: nconvert.exe not found"});
    EXPECT_EQ(window.statuses, QStringList{bitmap + " saved"});
    // The start was tried once and failed, which is why the "converted" status is absent while the
    // bitmap's is there.
    EXPECT_EQ(launches.size(), 1);
    EXPECT_TRUE(QImage(bitmap).size() == client.size());
    EXPECT_TRUE(ControlsVisible());
}

// A folder not there yet (a new user's pictures) is made; one that cannot
// be made (below a file) ends the command with the reason.
TEST_F(ScreenshotCommand, MissingFolderIsMadeAndUnsavableFolderEndsTheCommand) {
    // Neither of the two levels exists yet, so the whole path has to be made.
    settings.ImageFolder = folder.filePath("new/shots") + u'/';
    Take();
    EXPECT_TRUE(QFile::exists(folder.filePath("new/shots/it's a $(pass) 1.bmp")));
    // Statuses and launches are emptied so that the checks below see only the second attempt;
    // message boxes are not, so their check covers both.
    window.statuses.clear();
    launches.clear();

    // No folder can be made below a regular file, whatever rights the user running the tests has.
    QFile blocker(folder.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings.ImageFolder = folder.filePath("blocker/shots") + u'/';
    Take();
    const QString path = folder.filePath("blocker/shots/it's a $(pass) 1.bmp");
    // Stops here if the count is wrong, because the first entry is read next.
    ASSERT_EQ(window.statuses.size(), 1);
    // The status names the file and why it could not be saved.
    EXPECT_TRUE(window.statuses[0].startsWith(path + " could not be saved: "))
        << window.statuses[0].toStdString();
    // The system words the reason, so the check is only that some text follows the colon.
    EXPECT_GT(window.statuses[0].size(), (path + " could not be saved: ").size());
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_TRUE(window.messageBoxes.isEmpty());
    EXPECT_TRUE(ControlsVisible());
}

// A screenshot folder given as a relative path that begins with "-", and a
// file name that does too: the real converter still takes the bitmap for a
// file, not an option.
TEST_F(ScreenshotCommand, ABitmapNamedLikeAnOptionIsConverted) {
    // The working folder belongs to the whole process; it is put back before the results are
    // checked.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    ASSERT_TRUE(QDir(folder.path()).mkdir("-shots"));
    settings.ImageFolder = QStringLiteral("-shots/");
    store.CurrentPath = QStringLiteral("/logs/-pass.kss");
    // Stays -1 if the converter is never started, so the check for 0 fails in that case too.
    int converterExit = -1;
    tools.startConverter = [&](const QStringList& arguments) {
        launches.append(arguments);
        // Waits until the converter has finished, so its files can be checked as soon as the
        // command returns.
        converterExit = QProcess::execute(QStringLiteral(ORVENTA_NCONVERT_PATH), arguments);
        return true;
    };
    Take();
    QDir::setCurrent(previous);

    EXPECT_EQ(converterExit, 0);
    ASSERT_EQ(launches.size(), 1);
    // The relative folder has become an absolute path, so the argument begins with the root and
    // not with "-".
    EXPECT_EQ(launches[0].last(), folder.filePath("-shots/-pass.bmp"));
    EXPECT_EQ(QImage(folder.filePath("-shots/-pass.png"), "PNG").size(), client.size());
    // After a successful conversion the PNG alone remains.
    EXPECT_FALSE(QFile::exists(folder.filePath("-shots/-pass.bmp")));
}

// The disk fills while the bitmap is written: an earlier bitmap stays as it
// was, the status line says why, and the converter is not started.
TEST_F(ScreenshotCommand, FullDiskKeepsTheEarlierBitmapAndSaysWhy) {
    const QByteArray earlier = "an earlier screenshot";
    {
        QFile old(bitmap);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(earlier), earlier.size());
    }
    // The bitmap of the 160 x 100 client area takes far more than this.
    const testing::LimitedRun run = testing::RunUnderFileSizeLimit(1000, [&] {
        Take();
        return window.statuses.join(u'\n') +
               (launches.isEmpty() ? QString() : QStringLiteral("\nconverter started"));
    });

    ASSERT_TRUE(run.ran);
    EXPECT_TRUE(run.text.startsWith(bitmap + " could not be saved: ")) << run.text.toStdString();
    EXPECT_TRUE(run.text.contains(testing::FileTooLargeText())) << run.text.toStdString();
    // No newline means exactly one status and no converter start.
    EXPECT_FALSE(run.text.contains(u'\n')) << run.text.toStdString();
    QFile kept(bitmap);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old content must be there byte for byte, so a failed save may not have opened the file
    // for overwriting.
    EXPECT_EQ(kept.readAll(), earlier);
    // Hidden entries are listed too, so a partly written temporary file left behind would show up
    // here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"it's a $(pass) 1.bmp"}));
}

}  // namespace
}  // namespace orventa
