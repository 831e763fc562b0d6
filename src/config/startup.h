#pragma once

#include <QString>

#include "settings.h"

namespace orventa {

class MainWindowElements;

// The program's start, before the window is shown: the channel catalogue,
// the default screenshot folder (the program's folder), then conf.ini from
// the program's folder.
void RunStartup(const QString& programFolder, Settings& settings, MainWindowElements& window);

}  // namespace orventa
