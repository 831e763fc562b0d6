#pragma once

#include <QLineEdit>

namespace orventa {

// Text1(i), a channel's value box. It keeps its fixed size, so a text wider
// than the box cannot be shown whole; rather than showing its first digits
// as if they were the whole number, the box then ends the visible part with
// "…". The full text stays the box's text (the TLM report reads it), shows
// when the box has the focus, and is always in the tooltip.
class ValueBox : public QLineEdit {
    Q_OBJECT
  public:
    explicit ValueBox(QWidget* parent = nullptr);

    // Whether the whole text fits the box at its font.
    bool TextFits() const;
    // What the box shows while it has no focus.
    QString ShownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect TextArea() const;
};

}  // namespace orventa
