#pragma once

#include <QString>
#include <string>

namespace orventa {

// The CSV file of live mode (--output): the rows are appended, each with
// one write as it comes, so that a row once written stays in the file
// however the program ends (a crash, SIGKILL). The file is never
// truncated: a new run goes on below the rows of the last.
class LiveCsvFile {
  public:
    LiveCsvFile() = default;
    LiveCsvFile(const LiveCsvFile&) = delete;
    LiveCsvFile& operator=(const LiveCsvFile&) = delete;
    ~LiveCsvFile();

    // Opens the file for appending, creating it (and its folder) when it is
    // missing, and writes the header when it is empty. The reason of a
    // failure; empty on success.
    QString Open(const QString& path, const std::string& header);

    // Appends the text. The reason of a failure, empty on success; the part
    // of the text that was written then is taken off the file's end again,
    // so that it never holds half a row.
    QString Append(const std::string& text);

  private:
    int fd_ = -1;
};

}  // namespace orventa
