// The KISS file import: any bytes as a log file, read and decoded as
// "Open KISS File" and orventa-decode read one.
#include <QDir>
#include <QTemporaryDir>

#include "decoding/in_memory_main_window.h"
#include "fuzz_support.h"
#include "sources/kiss_file_import.h"

using namespace orventa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("input.kss"));
    fuzz::WriteInputFile(path, fuzz::Bytes(data, size));
    RecordStore& store = fuzz::FreshStore();
    // The debug pane kept, as in the window: the hexadecimal text of every
    // frame is built as well.
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Keep);
    if (!ReadKissFile(store, window, path).isEmpty()) {
        fuzz::Fail("a written log could not be read");
    }
    // The same bytes once more from memory, as the headless decoder keeps
    // no debug pane.
    InMemoryMainWindow headless(InMemoryMainWindow::DebugPane::Discard);
    DecodeKissStream(fuzz::FreshStore(), headless, fuzz::Bytes(data, size));
    return 0;
}
