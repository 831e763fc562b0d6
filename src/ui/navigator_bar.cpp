#include "navigator_bar.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTimer>

namespace orventa {

NavigatorBar::NavigatorBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSingleStep(1);
    setPageStep(kPageRecords);
}

void NavigatorBar::SetMaximumSoon(int maximum) {
    maximumSoon_ = maximum;
    const bool queued = maximumWaiting_;
    maximumWaiting_ = true;
    if (maximum < this->maximum()) {
        TakeMaximum();
    } else if (!queued) {
        QTimer::singleShot(0, this, &NavigatorBar::TakeMaximum);
    }
}

void NavigatorBar::TakeMaximum() {
    if (!maximumWaiting_) {
        return;
    }
    maximumWaiting_ = false;
    {
        const QSignalBlocker block(this);
        setMaximum(maximumSoon_);
    }
    emit maximumTaken();
}

bool NavigatorBar::event(QEvent* event) {
    // Painted, clicked or keyed with the range it is to have.
    TakeMaximum();
    return QScrollBar::event(event);
}

void NavigatorBar::keyPressEvent(QKeyEvent* event) {
    // Earlier records lie to the left and "up", later ones to the right and
    // "down", as in a list of records.
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            triggerAction(SliderSingleStepSub);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            triggerAction(SliderSingleStepAdd);
            break;
        case Qt::Key_PageUp:
            triggerAction(SliderPageStepSub);
            break;
        case Qt::Key_PageDown:
            triggerAction(SliderPageStepAdd);
            break;
        case Qt::Key_Home:
            triggerAction(SliderToMinimum);
            break;
        case Qt::Key_End:
            triggerAction(SliderToMaximum);
            break;
        default:
            QScrollBar::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace orventa
