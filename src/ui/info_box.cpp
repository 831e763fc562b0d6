// The about box "Info": name, version, notices, picture and the disclaimer.

#include "info_box.h"

#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QStyle>

namespace orventa {

namespace {

// Positions below are in twips, as the layout was drawn; 15 twips make a pixel.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}

QRect TwipRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

const QColor kWhite(255, 255, 255);
const QColor kBetaRed(192, 0, 0);
const QColor kDisclaimerGrey(128, 128, 128);

const char* const kDisclaimer =
    "THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES WITH REGARD TO "
    "THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS. IN NO EVENT "
    "SHALL THE AUTHOR BE LIABLE FOR ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR "
    "ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN ACTION OF "
    "CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION WITH THE USE "
    "OR PERFORMANCE OF THIS SOFTWARE.";

struct NoticeLine {
    int top;
    const char* name;
    const char* text;
};

// Our own notice and contact lines down the left side.
constexpr NoticeLine kNoticeLines[] = {
    {600, "Label3", "Reads the ORVENTA beacon telemetry"},
    {840, "Label4", "KISS logs, SatNOGS data, KISS over TCP"},
    {1080, "Label5", "Free software: GNU GPL 3 or later"},
    {2280, "Label6", "Reception reports welcome:"},
    {2520, "Label7", "via the SatNOGS network"},
};

void PaintWhite(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kWhite);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel* AddLabel(QWidget* parent, const char* name, const QRect& rect, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(rect);
    PaintWhite(label);
    return label;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// The default sans font of some systems is wider than the one the layout was
// made with; a line that would be cut off is set in a narrower cut instead.
void FitOnOneLine(QLabel* label) {
    for (int stretch : {QFont::SemiCondensed, QFont::Condensed}) {
        if (label->fontMetrics().horizontalAdvance(label->text()) <= label->width()) {
            return;
        }
        QFont narrower = label->font();
        narrower.setStretch(stretch);
        label->setFont(narrower);
    }
}

class InfoBox : public QWidget {
  public:
    explicit InfoBox(QWidget* parent);

  protected:
    void closeEvent(QCloseEvent* event) override;
};

// The one box open at a time; cleared as soon as it closes, so that a box
// waiting for deletion is never brought forward again.
QPointer<InfoBox>& OpenBox() {
    static QPointer<InfoBox> box;
    return box;
}

InfoBox::InfoBox(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setFixedSize(Px(8775), Px(5565));
    PaintWhite(this);

    QLabel* title = AddLabel(this, "Label1", TwipRect(120, 120, 3855, 375),
                             QStringLiteral("ORVENTA Telemetry Decoder"));
    QFont titleFont = font();
    titleFont.setPointSizeF(13.5);
    title->setFont(titleFont);
    FitOnOneLine(title);

    for (const NoticeLine& line : kNoticeLines) {
        FitOnOneLine(AddLabel(this, line.name, TwipRect(120, line.top, 3855, 255),
                              QString::fromLatin1(line.text)));
    }

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(TwipRect(120, 1440, 3495, 615));
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    PaintWhite(frame);

    QLabel* version = AddLabel(frame, "Label2", TwipRect(120, 240, 3135, 255), QString());
    version->setAlignment(Qt::AlignCenter);
    version->setText(QString::fromLatin1(kVersionLine));
    FitOnOneLine(version);

    QLabel* beta = AddLabel(this, "Label9", TwipRect(120, 3120, 2175, 255), QStringLiteral("BETA"));
    QFont betaFont = font();
    betaFont.setPointSizeF(12);
    betaFont.setBold(true);
    beta->setFont(betaFont);
    SetTextColour(beta, kBetaRed);

    QLabel* disclaimer = AddLabel(this, "Label11", TwipRect(120, 4080, 8535, 1335),
                                  QString::fromLatin1(kDisclaimer));
    QFont disclaimerFont(QStringLiteral("Arial"));
    disclaimerFont.setStyleHint(QFont::SansSerif);
    disclaimerFont.setPointSizeF(8.25);
    disclaimer->setFont(disclaimerFont);
    disclaimer->setWordWrap(true);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColour(disclaimer, kDisclaimerGrey);

    const QRect pictureRect = TwipRect(4200, 120, 4500, 3765);
    QLabel* picture = AddLabel(this, "Image1", pictureRect, QString());
    picture->setPixmap(QPixmap::fromImage(InfoPicture(pictureRect.size())));
}

void InfoBox::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && OpenBox() == this) {
        OpenBox() = nullptr;
    }
}

// Over the main window when it is on screen, otherwise in the middle of the screen.
void Centre(QWidget* box, QWidget* mainWindow) {
    QRect area;
    if (mainWindow != nullptr && mainWindow->isVisible()) {
        area = mainWindow->window()->frameGeometry();
    } else {
        QScreen* screen =
            mainWindow != nullptr ? mainWindow->screen() : QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return;
        }
        area = screen->availableGeometry();
    }
    box->move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, box->size(), area).topLeft());
}

}  // namespace

QWidget* ShowInfoBox(QWidget* mainWindow) {
    QPointer<InfoBox>& box = OpenBox();
    if (box == nullptr) {
        // A child window of the main window: it goes when the main window goes
        // and never keeps the program running on its own.
        box = new InfoBox(mainWindow != nullptr ? mainWindow->window() : nullptr);
        Centre(box, mainWindow);
        box->show();
    } else {
        box->show();
        box->raise();
        box->activateWindow();
    }
    return box;
}

}  // namespace orventa
