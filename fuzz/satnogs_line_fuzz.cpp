// One line of a SatNOGS export: reception time, separator, hexadecimal
// frame and any fields behind "|". The input is the line; its end is added.
#include "decoding/in_memory_main_window.h"
#include "fuzz_support.h"
#include "sources/satnogs_import.h"

using namespace orventa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray line = fuzz::Bytes(data, size);
    if (line.contains("\r\n")) {
        return 0;  // more than one line: the file harness covers those
    }
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Keep);
    ReadSatnogsCsv(fuzz::FreshStore(), window, line + "\r\n");
    // The same line as the last of a file, without its line end.
    ReadSatnogsCsv(fuzz::FreshStore(), window, line);
    return 0;
}
