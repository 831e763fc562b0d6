#pragma once

#include <QObject>
#include <cstdint>

namespace orventa {

// Watches the Shift key and the right mouse button for the whole
// application, so that a channel selection can tell a key pressed since the
// previous query from one merely still held.
class KeyTracker : public QObject {
    Q_OBJECT
  public:
    explicit KeyTracker(QObject* parent = nullptr);

    // Bit 15 set while the key is down, bit 0 when it was pressed since the
    // previous query of the same key; the query clears bit 0. Knows
    // kVkShift and kVkRightButton; other keys answer 0.
    std::int16_t Query(int virtualKey);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct KeyState {
        bool down = false;
        bool pressedSinceQuery = false;
        void Press() {
            if (!down) {
                pressedSinceQuery = true;
            }
            down = true;
        }
    };
    KeyState shift_;
    KeyState rightButton_;
};

}  // namespace orventa
