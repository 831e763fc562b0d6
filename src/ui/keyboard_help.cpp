/*
 * Returns one fixed text, the same at each call: headings end in a colon, a blank line parts the
 * groups, and a tab parts each key from its effect.
 */
#include "keyboard_help.h"

namespace orventa {

QString KeyboardHelpText() {
    // Nothing here is derived from the handlers: a changed key, or another
    // NavigatorBar::kPageRecords than the "ten records" named here, has to be carried over by
    // hand.
    return QStringLiteral(
        "Navigator (click it first):\n"
        "  Left, Right, Up, Down\tone record back or on\n"
        "  Page Up, Page Down\tten records\n"
        "  Home, End\tthe first and the newest record\n"
        "\n"
        "Chart below the grid:\n"
        "  Mouse wheel\tzoom the time axis\n"
        "  Drag\tmove it\n"
        "  Click a channel's name\tdraw that channel\n"
        "  Shift-click (or right-click) a name\tselect it without drawing\n"
        "  Double-click the chart\topen the chart window\n"
        "\n"
        "Chart window (Chart > Chart window…, Ctrl+G):\n"
        "  Mouse wheel, drag\tzoom and move the time axis\n"
        "  Shift-drag\tzoom into the box drawn\n"
        "  Left, Right\tmove a tenth of the view\n"
        "  + and -, Up and Down\tzoom in and out\n"
        "  Home, End\teverything; the newest\n"
        "  Click a point\tshow that record in the grid\n"
        "  Click a limit crossing\tshow that record (of the archive: its hour)\n");
}

}  // namespace orventa
