#include "eliding_line_edit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace orventa {

namespace {
// QLineEdit keeps this many pixels free on each side of its text.
constexpr int kLineEditMargin = 2;
}  // namespace

ElidingLineEdit::ElidingLineEdit(Qt::TextElideMode mode, QWidget* parent)
    : QLineEdit(parent), mode_(mode) {}

QRect ElidingLineEdit::TextArea() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    area = area.marginsRemoved(textMargins());
    return area.adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
}

bool ElidingLineEdit::TextFits() const {
    return fontMetrics().horizontalAdvance(text()) <= TextArea().width();
}

QString ElidingLineEdit::ShownText() const {
    if (hasFocus() || TextFits()) {
        return text();
    }
    return fontMetrics().elidedText(text(), mode_, TextArea().width());
}

void ElidingLineEdit::paintEvent(QPaintEvent* event) {
    if (hasFocus() || TextFits()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The panel as the line edit draws it, then the shortened text in place
    // of the whole one.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(TextArea(), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
}

}  // namespace orventa
