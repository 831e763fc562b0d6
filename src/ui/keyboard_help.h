#pragma once

#include <QString>

namespace orventa {

// The keys of the navigator, the main window's chart and the chart window,
// as "Help" > "Keys" lists them.
QString KeyboardHelpText();

}  // namespace orventa
