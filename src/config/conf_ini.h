#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "settings.h"

namespace orventa {

class MainWindowElements;

// Reads the lines of conf.ini (UTF-8, or Latin-1 when it is not valid
// UTF-8; a byte-order mark is skipped) in order and applies each setting as it is
// read: IMAGE_PATH, TCP_SERVER, TCP_PORT and SCREENSHOT. Writes Label2 and
// the visibility of Command1 on the window.
void ApplyConfigText(const QByteArray& text, Settings& settings, MainWindowElements& window);

// Reads conf.ini at the given path; a missing or unreadable file changes
// nothing.
void ReadConfigFile(const QString& path, Settings& settings, MainWindowElements& window);

}  // namespace orventa
