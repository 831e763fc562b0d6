// conf.ini: any bytes as the settings file.
#include "config/conf_ini.h"
#include "decoding/in_memory_main_window.h"
#include "fuzz_support.h"

using namespace orventa;

// Parses the input as settings text into fresh Settings and an in-memory window, then aborts if
// the stored port is 0, a port stands beside a server problem, or a non-empty image folder lacks
// its closing slash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Settings settings;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    ApplyConfigText(fuzz::Bytes(data, size), settings, window);
    if (settings.RemotePort && *settings.RemotePort == 0) {
        fuzz::Fail("port 0 taken as a port");
    }
    if (settings.RemotePort && !settings.ServerProblem.isEmpty()) {
        fuzz::Fail("a valid port with a server problem");
    }
    if (!settings.ImageFolder.isEmpty() && !settings.ImageFolder.endsWith(u'/')) {
        fuzz::Fail("the image folder does not end with a separator");
    }
    return 0;
}
