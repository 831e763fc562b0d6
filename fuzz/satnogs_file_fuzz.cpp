// A SatNOGS export file: any bytes, read from disk, line ends mended and
// every line decoded, as "Open SatNOGS CSV" reads a file it chose.
#include <QDir>
#include <QTemporaryDir>

#include "decoding/in_memory_main_window.h"
#include "fuzz_support.h"
#include "sources/satnogs_import.h"

using namespace orventa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("export.csv"));
    const QByteArray content = fuzz::Bytes(data, size);
    fuzz::WriteInputFile(path, content);
    // The mended text is handed to a writer that keeps it in memory, so that
    // the next input starts from its own bytes.
    QByteArray rewritten;
    const ContentWriter keep = [&rewritten](const QString&, const QByteArray& text) {
        rewritten = text;
        return QString();
    };
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    const FileOutcome outcome = ReadSatnogsFile(fuzz::FreshStore(), window, path, true, keep);
    (void)outcome;
    if (!rewritten.isEmpty() && rewritten != RepairLineEnds(content)) {
        fuzz::Fail("the rewritten text is not the mended text");
    }
    const QByteArray mended = RepairLineEnds(content);
    if (RepairLineEnds(mended) != mended) {
        fuzz::Fail("mended line ends are mended again");
    }
    return 0;
}
