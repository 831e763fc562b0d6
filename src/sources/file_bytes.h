#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>
#include <memory>

namespace orventa {

// The whole content of a file, one byte per byte. A regular file of up to
// kReadWholeLimit bytes is read into one block of large pages; a larger one
// is mapped into memory rather than copied. bytes then views the block or
// the mapping, which lives as long as this object (and its copies) does.
struct FileContent {
    QByteArray bytes;
    std::shared_ptr<const void> block;
    std::shared_ptr<const void> mapping;
};

// On a virtual machine every small page of a mapping traps when it is first
// read, which costs more than copying the file into large pages. Above this
// size a file is mapped all the same, and the pages read are given back as
// the import goes on, so that memory does not follow the file's size.
inline constexpr qsizetype kReadWholeLimit = qsizetype{16} << 20;

// Reads a whole file, or any other readable stream (a pipe, a FIFO, a
// terminal) to its end. Returns an empty text, or why it could not be read
// (content is then empty).
QString ReadFileBytes(const QString& path, FileContent& content);

// Gives back the memory of a mapped file's whole pages between the positions
// from and to of content.bytes, for a reader that has gone past them: they
// stay readable, read from the file again if touched. Content that was read
// into memory is left as it is.
void ReleaseMappedPages(const FileContent& content, qsizetype from, qsizetype to);

// A file written whole through a temporary file beside it, which takes the
// file's place only once every byte has been written and flushed to the disk.
// Every write, the flush and the rename are checked: a write that fails late
// (a full disk, a file size limit) must not pass for success, and a failure
// removes the temporary file and leaves the file as it was. The writes go
// straight to the system, so each one's failure is seen with its reason.
class CheckedSaveFile {
  public:
    explicit CheckedSaveFile(const QString& path);
    CheckedSaveFile(const CheckedSaveFile&) = delete;
    CheckedSaveFile& operator=(const CheckedSaveFile&) = delete;

    // Creates the temporary file; false, with Reason(), when it cannot.
    bool Open();
    // The temporary file's descriptor while it is open.
    int Handle() const { return file_.handle(); }
    // Appends the bytes; false, with Reason(), once any write has failed.
    bool Write(QByteArrayView bytes);
    // Ends writing with a failure of the caller's: nothing replaces the file.
    void Fail(const QString& reason);
    // Flushes everything to the disk and puts the file in the target's
    // place. Returns an empty text, or why the target was left as it was.
    QString Commit();
    QString Reason() const { return reason_; }

  private:
    QSaveFile file_;
    QString reason_;
};

// The whole content written to path through a CheckedSaveFile. Returns an
// empty text, or why the file was left as it was.
QString SaveFileContent(const QString& path, QByteArrayView content);

// SaveFileContent; but an existing file in a folder that takes no new file is
// rewritten in place, as ReplaceFileContent does.
QString WriteFileContent(const QString& path, QByteArrayView content);

// Replaces the file's content without ever leaving it half written. As a rule
// the text goes to a temporary file in the same folder, which then takes the
// file's place with the file's owner, group and mode. A file in a folder that
// takes no new file, one with further names (hard links) that a new file
// would part from, or one whose owner and group the new file cannot be given
// (another user's file in the user's own folder) is rewritten in place
// instead: the text written over it from its first byte and flushed to the
// disk, then the file cut to the text's length; a write that fails puts the
// old text back. Returns an empty text, or the way taken ("through a
// temporary file: " or "in place: ") and why it failed.
QString ReplaceFileContent(const QString& path, const QByteArray& content);

}  // namespace orventa
