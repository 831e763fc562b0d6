/*
 * Remembers whether two inputs are held by watching the events sent through the application
 * object, so Query answers from stored state and asks the system nothing. Presses and releases
 * reach eventFilter, which updates shift_ or rightButton_; Query reads the same fields and uses up
 * the press mark.
 */
#include "key_tracker.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "decoding/main_window_elements.h"

namespace orventa {

KeyTracker::KeyTracker(QObject* parent) : QObject(parent) {
    // A filter on the application object sees the events of every window, so the application must
    // exist before a tracker is built.
    QCoreApplication::instance()->installEventFilter(this);
}

std::int16_t KeyTracker::Query(int virtualKey) {
    KeyState* key = virtualKey == kVkShift         ? &shift_
                    : virtualKey == kVkRightButton ? &rightButton_
                                                   : nullptr;
    if (key == nullptr) {
        return 0;
    }
    // Shift pressed and still held answers 0x8001 (-32767) first and 0x8000 (-32768) next; pressed
    // and released before the query, it answers 1.
    const auto state =
        static_cast<std::uint16_t>((key->down ? 0x8000 : 0) | (key->pressedSinceQuery ? 1 : 0));
    key->pressedSinceQuery = false;
    return static_cast<std::int16_t>(state);
}

bool KeyTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Shift && !key->isAutoRepeat()) {
                if (event->type() == QEvent::KeyPress) {
                    shift_.Press();
                } else {
                    shift_.down = false;
                }
            }
            break;
        }
        case QEvent::MouseButtonPress:
        // The second press of a double click arrives as this event instead of a plain press.
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                if (event->type() == QEvent::MouseButtonRelease) {
                    rightButton_.down = false;
                } else {
                    rightButton_.Press();
                }
            }
            break;
        }
        case QEvent::ApplicationDeactivate:
            // A release outside the program is never seen: forget what is held.
            shift_.down = false;
            rightButton_.down = false;
            break;
        default:
            break;
    }
    // The base class answers false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

}  // namespace orventa
