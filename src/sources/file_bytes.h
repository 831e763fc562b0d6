#pragma once

#include <QByteArray>
#include <QString>

namespace orventa {

// Reads a whole file into content, one byte per byte. Returns an empty text,
// or why the file could not be read (content is then empty).
QString ReadFileBytes(const QString& path, QByteArray& content);

}  // namespace orventa
