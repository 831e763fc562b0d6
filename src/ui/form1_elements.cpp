// The element operations of Form1: what the core writes into the window and
// reads back from it.

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

#include "channel_chart_view.h"
#include "eliding_line_edit.h"
#include "chart_window.h"
#include "form1.h"
#include "navigator_bar.h"
#include "widget_colors.h"

namespace orventa {

namespace {
const QColor kHighlight(255, 255, 192);
// A value beyond a warning or an alarm limit.
const QColor kWarning(255, 215, 0);
const QColor kAlarm(255, 96, 96);
}  // namespace

void Form1::UpdateValueToolTip(int channel) {
    QString tip = option1_[channel]->text().trimmed();
    const QString value = text1_[channel]->text();
    if (!value.isEmpty()) {
        tip += QStringLiteral(": ") + value;
        const QString unit = label1_[channel]->text();
        if (!unit.isEmpty()) {
            tip += u' ' + unit;
        }
    }
    if (!text1LimitText_[channel].isEmpty()) {
        tip += QStringLiteral(", ") + text1LimitText_[channel];
    }
    text1_[channel]->setToolTip(tip);
}

int Form1::HScroll1Value() const {
    return hscroll1_->value();
}
int Form1::HScroll1Max() const {
    return hscroll1_->MaximumSoon();
}

void Form1::SetHScroll1Value(int value) {
    hscroll1_->TakeMaximum();
    const QSignalBlocker block(hscroll1_);
    hscroll1_->setValue(value);
}

void Form1::SetHScroll1Max(int n) {
    hscroll1_->SetMaximumSoon(n);
}

void Form1::AppendDebugLine(const QString& text) {
    // Lines go into the pane when it can be seen: adding 10,000 lines to a
    // pane on a hidden tab would cost more than decoding their frames.
    pendingDebug_.AddLine(text);
    QueueDebugFlush();
}

void Form1::AppendDebugFrame(const QString& rxTime, std::span<const std::uint8_t> frame,
                             QByteArrayView hexText) {
    pendingDebug_.AddFrame(rxTime, frame, hexText);
    QueueDebugFlush();
}

void Form1::ExpectDebugFrames(qsizetype fileBytes) {
    // A frame's line holds its reception time besides the frame: a KISS
    // log's timestamp records make up most of that, not all of it.
    pendingDebug_.Reserve(fileBytes + fileBytes / 4);
}

void Form1::QueueDebugFlush() {
    if (!debugFlushQueued_ && DebugPaneShown()) {
        debugFlushQueued_ = true;
        QTimer::singleShot(0, this, &Form1::FlushDebugLines);
    }
}

bool Form1::DebugPaneShown() const {
    return text5_ != nullptr && tabPages_->currentWidget() == text5_->parentWidget();
}

void Form1::FlushDebugLines() {
    debugFlushQueued_ = false;
    if (pendingDebug_.IsEmpty()) {
        return;
    }
    QTextCursor cursor(text5_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(pendingDebug_.Take());
}

QString Form1::DebugText() {
    FlushDebugLines();
    return text5_->toPlainText();
}

void Form1::ClearDebugPane() {
    pendingDebug_.Clear();
    text5_->clear();
}

void Form1::SetLabel5Caption(const QString& text) {
    label5_->setText(text);
}

QString Form1::Option1Caption(int channel) const {
    return option1_[channel]->text();
}
void Form1::SetOption1Caption(int channel, const QString& text) {
    option1_[channel]->setText(text);
    UpdateValueToolTip(channel);
}

void Form1::SetOption1Checked(int channel, bool checked) {
    QRadioButton* option = option1_[channel];
    if (option->isChecked() == checked) {
        return;
    }
    // An exclusive group never lets its checked button go; unchecking is
    // done with the group's rule lifted for a moment.
    option1Group_->setExclusive(false);
    option->setChecked(checked);
    option1Group_->setExclusive(true);
}

QString Form1::Text1(int channel) const {
    return text1_[channel]->text();
}
void Form1::SetText1(int channel, const QString& text) {
    text1_[channel]->setText(text);  // the tooltip follows through textChanged
    text1_[channel]->setCursorPosition(0);
}

void Form1::SetText1Highlighted(int channel, bool highlighted) {
    text1Highlighted_[channel] = highlighted;
    PaintText1(channel);
}

void Form1::SetText1Limit(int channel, LimitLevel level, const QString& text) {
    if (text1Limit_[channel] == level && text1LimitText_[channel] == text) {
        return;
    }
    text1Limit_[channel] = level;
    text1LimitText_[channel] = text;
    PaintText1(channel);
    UpdateValueToolTip(channel);
}

// A value beyond a limit shows it whether or not its channel is selected.
void Form1::PaintText1(int channel) {
    ElidingLineEdit* box = text1_[channel];
    const QColor wanted = text1Limit_[channel] == LimitLevel::Alarm     ? kAlarm
                          : text1Limit_[channel] == LimitLevel::Warning ? kWarning
                          : text1Highlighted_[channel]                  ? kHighlight
                                                                        : QColor(Qt::white);
    if (box->palette().color(QPalette::Base) != wanted) {
        SetColors(box, wanted);
    }
}

QString Form1::Label1Caption(int channel) const {
    return label1_[channel]->text();
}
void Form1::SetLabel1Caption(int channel, const QString& text) {
    label1_[channel]->setText(text);
    UpdateValueToolTip(channel);
}

void Form1::ClearChannelValues() {
    for (ElidingLineEdit* box : text1_) {
        box->clear();
    }
}

void Form1::SetLabel3Caption(const QString& text) {
    label3_->setText(text);
}
void Form1::SetLabel4Caption(const QString& text) {
    label4_->setText(text);
}
void Form1::SetFrame1Caption(const QString& text) {
    frame1_->setTitle(text);
}
bool Form1::Check1Checked() const {
    return check1_->isChecked();
}
void Form1::ShowChart(const ChartData& chart) {
    chart_->ShowChart(chart);
}
void Form1::SetLabel2Caption(const QString& text) {
    label2_->setText(text);
}
void Form1::SetCommand1Visible(bool visible) {
    command1_->setVisible(visible);
}
void Form1::SetShape10FillColor(std::uint32_t rgb) {
    SetColors(shape10_, QColor::fromRgb(rgb));
}
void Form1::SetShape10ToolTip(const QString& text) {
    shape10_->setToolTip(text);
}
void Form1::ShowStatus(const QString& text) {
    // What just happened; the state of forwarding and of the archive has
    // lamps of its own.
    text4_->setText(text);
    text4_->setCursorPosition(0);
    // A long status (a path and a reason) is read whole from the tooltip.
    text4_->setToolTip(text);
}
void Form1::ShowCounterText(const QString& text) {
    text2_->setText(text);
}

void Form1::SetBusyPointer(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void Form1::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

std::int16_t Form1::AsyncKeyState(int virtualKey) {
    return keys_.Query(virtualKey);
}

void Form1::ShowMessageBox(const QString& text, const QString& title) {
    QMessageBox::information(this, title, text);
}

}  // namespace orventa
