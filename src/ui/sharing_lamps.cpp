/*
 * Draws two small lamps with captions and colours each by the state it is given. The constructor
 * builds both through MakeLamp and then sets them to Off; later changes come through SetForwarding
 * and SetArchive, which store the state and let Show update the widgets.
 */
#include "sharing_lamps.h"

#include <QFrame>
#include <QLabel>

#include "widget_colors.h"

namespace orventa {

namespace {

// The connection lamp's colours.
QColor LampColor(SharingLamps::State state) {
    switch (state) {
        case SharingLamps::State::Off:
            return QColor(192, 192, 192);
        case SharingLamps::State::Working:
            return QColor(0, 255, 0);
        case SharingLamps::State::Waiting:
            return QColor(255, 255, 0);
        case SharingLamps::State::Failing:
            return QColor(255, 0, 0);
    }
    // Reached only by a value outside the enumeration, and gives an invalid colour.
    return {};
}

// Each lamp takes 17 + 48 + 6 = 71 pixels: the second starts at 71, and the widget is 142 wide.
constexpr int kLightWidth = 17;
constexpr int kLightHeight = 9;
constexpr int kCaptionWidth = 48;

}  // namespace

SharingLamps::SharingLamps(QWidget* parent)
    : QWidget(parent),
      forwardingLamp_(MakeLamp(QStringLiteral("SiDS"), "SidsLamp", 0)),
      archiveLamp_(MakeLamp(QStringLiteral("Archive"), "ArchiveLamp",
                            kLightWidth + kCaptionWidth + 6)) {
    setFixedSize(2 * (kLightWidth + kCaptionWidth + 6), 17);
    // Both lamps must exist by now, as Show writes to their widgets.
    SetForwarding(State::Off, QStringLiteral("SiDS forwarding is off: conf.ini names no server "
                                             "(SIDS_URL and the other SIDS_ keys)"));
    SetArchive(State::Off, QStringLiteral("The archive is off"));
}

SharingLamps::Lamp SharingLamps::MakeLamp(const QString& caption, const char* name, int left) {
    // The parent owns the light and the caption and deletes them with itself.
    auto* light = new QFrame(this);
    light->setObjectName(QString::fromLatin1(name));
    light->setFrameShape(QFrame::Box);
    // 4 pixels above and below the 9 of the light centre it in the height of 17.
    light->setGeometry(left, 4, kLightWidth, kLightHeight);
    auto* label = new QLabel(caption, this);
    label->setObjectName(QString::fromLatin1(name) + QStringLiteral(".caption"));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(left + kLightWidth + 4, 0, kCaptionWidth, 17);
    return {light, label};
}

void SharingLamps::Show(Lamp lamp, State state, const QString& toolTip) {
    SetColors(lamp.light, LampColor(state));
    // Set on both widgets, so the explanation appears over the light and over the caption.
    lamp.light->setToolTip(toolTip);
    lamp.caption->setToolTip(toolTip);
    // Greyed while off, as a control that does nothing.
    lamp.caption->setEnabled(state != State::Off);
}

void SharingLamps::SetForwarding(State state, const QString& toolTip) {
    forwarding_ = state;
    Show(forwardingLamp_, state, toolTip);
}

void SharingLamps::SetArchive(State state, const QString& toolTip) {
    archive_ = state;
    Show(archiveLamp_, state, toolTip);
}

}  // namespace orventa
