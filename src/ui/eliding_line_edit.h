#pragma once

#include <QLineEdit>

namespace orventa {

// A line edit of fixed size that shows where a text too wide for it is cut.
// Rather than showing the first digits of a value as if they were the whole
// number (the channel value boxes Text1), or dropping the end of a status
// (the status line Text4), the shown part carries "…" where text is left
// out. The full text stays the box's text (the TLM report reads it) and
// shows whole while the box has the focus.
class ElidingLineEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit ElidingLineEdit(Qt::TextElideMode mode, QWidget* parent = nullptr);

    // Whether the whole text fits the box at its font.
    bool TextFits() const;
    // What the box shows while it has no focus.
    QString ShownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect TextArea() const;

    Qt::TextElideMode mode_;
};

}  // namespace orventa
