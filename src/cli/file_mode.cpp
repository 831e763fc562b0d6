#include "file_mode.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "outputs/csv_export.h"
#include "outputs/tlm_report.h"
#include "console.h"
#include "csv_stream.h"
#include "decoding/beacon_decoder.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_view.h"
#include "sources/named_files_import.h"

namespace orventa {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Writes bytes to standard output and flushes them; the reason of a
// failure, empty on success.
QString WriteToStandardOutput(const QByteArray& bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, stdout) != size || std::fflush(stdout) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return {};
}

}  // namespace

int RunFileMode(const CliOptions& options) {
    // --output FILE: the CSV goes into a save file that takes FILE's place
    // only once all of it is written, so that a failure never leaves half
    // a CSV there (nor takes the place of an earlier one).
    const bool csvToFile =
        !options.tlmRecord && !options.output.isEmpty() && options.output != u'-';
    QSaveFile saveFile(options.output);
    if (csvToFile) {
        const QString target = QFileInfo(options.output).canonicalFilePath();
        for (const QString& file : options.files) {
            if (!target.isEmpty() && QFileInfo(file).canonicalFilePath() == target) {
                PrintError(QStringLiteral("--output %1 is one of the files to decode, and input "
                                          "files are never changed")
                               .arg(options.output));
                return kExitUsage;
            }
        }
        if (!saveFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            PrintError(QStringLiteral("cannot write the CSV to %1: %2")
                           .arg(options.output, saveFile.errorString()));
            return kExitFailure;
        }
    }
    // The rows may be written on the CSV writer's thread, whose errno is its
    // own: the reason of a failed write is kept where it happens.
    int writeError = 0;
    const auto toStandardOutput = [&writeError](const std::string& slice) {
        if (std::fwrite(slice.data(), 1, slice.size(), stdout) == slice.size()) {
            return true;
        }
        writeError = errno;
        return false;
    };
    const auto toFile = [&saveFile](const std::string& slice) {
        const auto size = static_cast<qint64>(slice.size());
        return saveFile.write(slice.data(), size) == size;
    };
    const CsvSink sink = csvToFile ? CsvSink(toFile) : CsvSink(toStandardOutput);
    RecordStore store;
    // The CSV of the stored values is written while the files are read.
    const bool streamCsv = !options.tlmRecord && !options.display;
    std::unique_ptr<InMemoryMainWindow> window;
    CsvStreamWindow* stream = nullptr;
    if (streamCsv) {
        auto streaming = std::make_unique<CsvStreamWindow>(store, sink);
        stream = streaming.get();
        window = std::move(streaming);
    } else {
        window = std::make_unique<InMemoryMainWindow>(InMemoryMainWindow::DebugPane::Discard);
        window->showsAddressLine = false;  // nobody sees it
    }

    // "-" is standard input, read to its end like any other stream.
    // (A loop, not a regular expression: compiling one costs a millisecond.)
    QStringList files = options.files;
    for (QString& file : files) {
        if (file == u'-') {
            file = QStringLiteral("/dev/stdin");
        }
    }
    const auto failures = ImportNamedFiles(store, *window, files, false);
    for (const auto& failure : failures) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(failure.path, failure.reason));
    }
    if (store.StoreFullReported) {
        PrintError(StoreFullMessage());
    }
    bool ok = failures.isEmpty();

    if (options.tlmRecord) {
        const int n = *options.tlmRecord;
        if (n > store.RecordCount) {
            PrintError(QStringLiteral("there is no record %1: the files hold %2 records")
                           .arg(n)
                           .arg(store.RecordCount));
            return kExitFailure;
        }
        ShowRecord(store, *window, n);
        if (options.output == u'-') {
            if (const QString reason = WriteToStandardOutput(TlmReportText(*window));
                !reason.isEmpty()) {
                PrintError(QStringLiteral("cannot write the TLM report to standard output: ") +
                           reason);
                ok = false;
            }
            return ok ? 0 : kExitFailure;
        }
        ok = WriteTlmFile(store, *window, options.output) && ok;
        PrintError(window->statusText);
        return ok ? 0 : kExitFailure;
    }
    bool written = stream != nullptr ? stream->Finish() : WriteCsv(store, window.get(), sink);
    if (csvToFile) {
        if (!written || !saveFile.commit()) {
            PrintError(QStringLiteral("cannot write the CSV to %1: %2")
                           .arg(options.output, saveFile.errorString()));
            ok = false;
        }
        return ok ? 0 : kExitFailure;
    }
    if (written && std::fflush(stdout) != 0) {
        writeError = errno;
        written = false;
    }
    if (!written) {
        PrintError(QStringLiteral("cannot write the CSV to standard output: ") +
                   (writeError != 0 ? QString::fromLocal8Bit(std::strerror(writeError))
                                    : QStringLiteral("the write failed")));
        ok = false;
    }
    return ok ? 0 : kExitFailure;
}

}  // namespace orventa
