// The about box: layout, texts, window behaviour and the picture.

#include "ui/info_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <memory>

namespace orventa {
namespace {

// Finds the boxes by object name among the top-level widgets. Hidden ones are in that list too, so
// a box that is closed but not yet destroyed still counts.
QList<QWidget*> OpenInfoBoxes() {
    QList<QWidget*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("Info")) {
            boxes.append(widget);
        }
    }
    return boxes;
}

// Closing only queues the deletion, and processEvents() would leave it queued; sending the
// deferred deletions by hand carries it out now. The null receiver means the pending deletions of
// all objects. The caller's pointer dangles afterwards.
void CloseAndDelete(QWidget* box) {
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives each test a visible main window as the box's parent, and clears away boxes a test left
// open, so that the next one starts with none.
class InfoBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mainWindow_ = std::make_unique<QWidget>();
        mainWindow_->resize(800, 600);
        mainWindow_->show();
    }
    void TearDown() override {
        // The boxes go before their parent, which would delete its remaining children itself.
        for (QWidget* box : OpenInfoBoxes()) {
            CloseAndDelete(box);
        }
        mainWindow_.reset();
    }

    // Owned by pointer so that a test can destroy the window early; the reset in TearDown then
    // does nothing.
    std::unique_ptr<QWidget> mainWindow_;
};

// The compiler joins these pieces into one string, so the blank at the end of a piece is part of
// the expected text.
const char* const kIscDisclaimer =
    "THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES WITH REGARD TO "
    "THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS. IN NO EVENT "
    "SHALL THE AUTHOR BE LIABLE FOR ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR "
    "ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN ACTION OF "
    "CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION WITH THE USE "
    "OR PERFORMANCE OF THIS SOFTWARE.";

TEST_F(InfoBoxTest, IsAFixedWhiteWindowWithCloseButtonOnly) {
    QWidget* box = ShowInfoBox(mainWindow_.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), "Info");
    EXPECT_EQ(box->windowTitle(), "Info");
    // The box has a parent, yet must be a window of its own and not a widget inside the main
    // window.
    EXPECT_TRUE(box->isWindow());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->size(), QSize(585, 371));
    EXPECT_EQ(box->minimumSize(), QSize(585, 371));
    EXPECT_EQ(box->maximumSize(), QSize(585, 371));

    const Qt::WindowFlags flags = box->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    // The box must not block the main window: it is not modal itself, no modal widget is active,
    // and the parent still takes input.
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(mainWindow_->isEnabled());

    EXPECT_TRUE(box->autoFillBackground());
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(255, 255, 255));
    const auto label = box->findChild<QLabel*>("Label11");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 255, 255));
}

TEST_F(InfoBoxTest, ElementsSitWhereTheLayoutPutsThem) {
    QWidget* box = ShowInfoBox(mainWindow_.get());

    struct Place {
        const char* name;
        QRect rect;
    };
    // Twips divided by 15.
    const Place places[] = {
        {"Label1", QRect(8, 8, 257, 25)},    {"Frame1", QRect(8, 96, 233, 41)},
        {"Label2", QRect(8, 16, 209, 17)},   {"Label9", QRect(8, 208, 145, 17)},
        {"Label11", QRect(8, 272, 569, 89)}, {"Image1", QRect(280, 8, 300, 251)},
    };
    for (const Place& place : places) {
        // The search goes through nested children too, while geometry() counts from the direct
        // parent: Label2 at (8, 16) is a place inside Frame1.
        const auto widget = box->findChild<QWidget*>(place.name);
        ASSERT_NE(widget, nullptr) << place.name;
        EXPECT_EQ(widget->geometry(), place.rect) << place.name;
    }
    EXPECT_EQ(box->findChild<QWidget*>("Label2")->parentWidget()->objectName(), "Frame1");

    // The notice lines down the left edge.
    QSet<int> noticeTops;
    for (QLabel* label : box->findChildren<QLabel*>()) {
        // The parent check keeps out Label2, which has the same left edge and height but lies in
        // Frame1. Label9 at 208 passes the filter, so the set may hold more than the notice lines
        // and is only asked whether it contains them.
        if (label->geometry().left() == 8 && label->height() == 17 &&
            label->parentWidget() == box && !label->text().isEmpty()) {
            noticeTops.insert(label->geometry().top());
        }
    }
    // Lines are 16 pixels apart, in two groups: three above Frame1, which covers 96 to 136, and
    // two below it.
    for (int top : {40, 56, 72, 152, 168}) {
        EXPECT_TRUE(noticeTops.contains(top)) << "no notice line at " << top;
    }
}

TEST_F(InfoBoxTest, ShowsNameVersionBetaAndDisclaimer) {
    QWidget* box = ShowInfoBox(mainWindow_.get());

    const auto title = box->findChild<QLabel*>("Label1");
    EXPECT_EQ(title->text(), "ORVENTA Telemetry Decoder");
    // The size is fractional, so pointSizeF is needed; pointSize returns whole points.
    EXPECT_DOUBLE_EQ(title->font().pointSizeF(), 13.5);
    const auto version = box->findChild<QLabel*>("Label2");
    EXPECT_EQ(version->text(), "Version 0.2    (03 Feb 2021)");
    EXPECT_TRUE(version->alignment().testFlag(Qt::AlignHCenter));

    const auto beta = box->findChild<QLabel*>("Label9");
    EXPECT_EQ(beta->text(), "BETA");
    EXPECT_EQ(beta->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    EXPECT_TRUE(beta->font().bold());
    EXPECT_DOUBLE_EQ(beta->font().pointSizeF(), 12.0);

    const auto disclaimer = box->findChild<QLabel*>("Label11");
    const QString text = disclaimer->text();
    EXPECT_TRUE(text.startsWith("THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS"));
    EXPECT_TRUE(
        text.endsWith("OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS "
                      "SOFTWARE."));
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(text, kIscDisclaimer);
    EXPECT_TRUE(disclaimer->wordWrap());
    EXPECT_EQ(disclaimer->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    // No line is cut off: single lines fit their width, the paragraph its box.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        // Wrapped text may be wider than its label, so it is left to the height check below;
        // labels without text have nothing to measure.
        if (!label->wordWrap() && !label->text().isEmpty()) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->objectName().toStdString();
        }
    }
    // Asks how tall the wrapped paragraph becomes at the label's 569 pixels; it has 89 to fit
    // into. The result depends on the font in use.
    EXPECT_LE(disclaimer->heightForWidth(disclaimer->width()), disclaimer->height());
}

TEST_F(InfoBoxTest, OnlyOneBoxAtATimeAndAFreshOneAfterClosing) {
    QWidget* first = ShowInfoBox(mainWindow_.get());
    QWidget* again = ShowInfoBox(mainWindow_.get());
    // A second call while the box is open hands back the same box.
    EXPECT_EQ(first, again);
    EXPECT_EQ(OpenInfoBoxes().size(), 1);

    // QPointer turns null when its object is destroyed, which a raw pointer could not show.
    QPointer<QWidget> closed(first);
    CloseAndDelete(first);
    EXPECT_TRUE(closed.isNull()) << "closing the box destroys it";
    EXPECT_TRUE(OpenInfoBoxes().isEmpty());

    // The new box may get the address of the destroyed one, so it is checked for being visible and
    // not for differing from the first.
    QWidget* fresh = ShowInfoBox(mainWindow_.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_EQ(OpenInfoBoxes().size(), 1);
}

TEST_F(InfoBoxTest, ClosedButNotYetDeletedBoxIsNotReused) {
    QWidget* first = ShowInfoBox(mainWindow_.get());
    first->close();  // deletion still pending
    QWidget* second = ShowInfoBox(mainWindow_.get());
    // Both boxes exist at this point, so different addresses do prove different boxes.
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->isVisible());
    // Without this the closed box would still be listed and the count would be 2.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenInfoBoxes().size(), 1);
}

TEST_F(InfoBoxTest, DoesNotOutliveTheMainWindow) {
    // The application reports its last window closed (and so quits) only
    // while its event loop runs.
    bool lastWindowClosed = false;
    // The setting belongs to the whole application, so it is saved here and put back once the loop
    // has ended.
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    // Closing the last window must only send the signal; the loop is ended by the explicit exit
    // below, so the test cannot hang when the signal fails to come.
    QApplication::setQuitOnLastWindowClosed(false);
    // With the main window as context, the connection to the local flag ends when that window is
    // destroyed.
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, mainWindow_.get(),
                     [&] { lastWindowClosed = true; });

    QPointer<QWidget> box = ShowInfoBox(mainWindow_.get());
    // A zero timer fires once exec() is running, which puts the close inside the event loop.
    QTimer::singleShot(0, mainWindow_.get(), [&] {
        mainWindow_->close();
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    QApplication::setQuitOnLastWindowClosed(quitOnLast);
    EXPECT_TRUE(lastWindowClosed) << "an open Info box must not keep the program running";

    // The box was never closed by itself; it has to be gone once its main window is.
    mainWindow_.reset();
    EXPECT_TRUE(box.isNull());
}

TEST(InfoPictureTest, IsDrawnAtTheRequestedSize) {
    const QImage picture = InfoPicture(QSize(300, 251));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(300, 251));

    // Something is drawn: many different colours, not a flat fill.
    QSet<QRgb> colours;
    // Every fifth pixel in both directions gives 60 * 51 = 3060 samples, plenty to find more than
    // 100 colours.
    for (int y = 0; y < picture.height(); y += 5) {
        for (int x = 0; x < picture.width(); x += 5) {
            colours.insert(picture.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 100);

    // A second size with other proportions shows that the requested size is met exactly and not
    // fitted to the first one's shape.
    EXPECT_EQ(InfoPicture(QSize(150, 120)).size(), QSize(150, 120));
}

TEST_F(InfoBoxTest, ShowsThePictureAtItsPlace) {
    QWidget* box = ShowInfoBox(mainWindow_.get());
    const auto image = box->findChild<QLabel*>("Image1");
    ASSERT_NE(image, nullptr);
    const QPixmap pixmap = image->pixmap();
    ASSERT_FALSE(pixmap.isNull());
    // Equal sizes mean that the picture is neither cropped nor surrounded by a margin in its
    // label.
    EXPECT_EQ(pixmap.size(), image->size());
}

}  // namespace
}  // namespace orventa
