#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace orventa {

// The whole content of a file, one byte per byte. A regular file is mapped
// into memory rather than copied: bytes then views the mapping, which lives
// as long as this object (and its copies) does.
struct FileContent {
    QByteArray bytes;
    std::shared_ptr<const void> mapping;
};

// Reads a whole file, or any other readable stream (a pipe, a FIFO, a
// terminal) to its end. Returns an empty text, or why it could not be read
// (content is then empty).
QString ReadFileBytes(const QString& path, FileContent& content);

// Replaces the file's content without ever leaving it half written. As a rule
// the text goes to a temporary file in the same folder, which then takes the
// file's place, keeping its permissions. A file in a folder that takes no new
// file, or one with further names (hard links) that a new file would part
// from, is rewritten in place instead: the text written over it from its
// first byte and flushed to the disk, then the file cut to the text's length;
// a write that fails puts the old text back. Returns an empty text, or the way
// taken ("through a temporary file: " or "in place: ") and why it failed.
QString ReplaceFileContent(const QString& path, const QByteArray& content);

}  // namespace orventa
