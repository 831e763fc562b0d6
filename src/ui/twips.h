#pragma once

#include <QRect>

namespace orventa {

// The window's layout is given in twips (1/1440 inch); at 96 dpi fifteen of
// them make a pixel. Qt scales the pixels on high-dpi screens.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}
constexpr QRect TwipRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

}  // namespace orventa
