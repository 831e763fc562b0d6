#pragma once

#include <QScrollBar>

namespace orventa {

// HScroll1, the record navigator, also worked from the keyboard: the arrow
// keys step one record, Page Up and Page Down ten, Home and End jump to the
// first and the newest record. Every move is a move of the user's.
class NavigatorBar : public QScrollBar {
    Q_OBJECT
  public:
    static constexpr int kPageRecords = 10;
    explicit NavigatorBar(QWidget* parent = nullptr);

    // The maximum the bar is to have. Setting a bar's range costs more than
    // decoding a frame, and an import raises it with every frame: a higher
    // maximum is taken once per turn of the event loop, or before the bar
    // handles an event or is moved, a lower one at once (the position
    // follows it). Signals are not sent for it.
    void SetMaximumSoon(int maximum);
    int MaximumSoon() const { return maximumWaiting_ ? maximumSoon_ : maximum(); }
    // Takes a maximum still waiting; maximumTaken() follows.
    void TakeMaximum();

  signals:
    void maximumTaken();

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int maximumSoon_ = 0;
    bool maximumWaiting_ = false;
};

}  // namespace orventa
