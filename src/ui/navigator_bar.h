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

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace orventa
