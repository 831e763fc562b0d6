// The beacon decoder and the display texts of its values, on frames of any
// length and content. The first byte of the input chooses the circumstances
// (bit 0: debug pane kept; bit 1: one slot left in the store), the rest is
// the frame.
#include <span>

#include "decoding/beacon_decoder.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_view.h"
#include "fuzz_support.h"

using namespace orventa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    // A copy of its own, so that a read past the frame is a read past a heap block.
    const std::vector<std::uint8_t> frame(data + 1, data + size);

    RecordStore& store = fuzz::FreshStore();
    if (flags & 2) {
        store.RecordCount = kRecordCapacity - 1;
    }
    InMemoryMainWindow window((flags & 1) ? InMemoryMainWindow::DebugPane::Keep
                                          : InMemoryMainWindow::DebugPane::Discard);
    const int before = store.RecordCount;
    const bool counted = DecodeBeaconFrame(store, window, frame);
    if (counted != (frame.size() == kBeaconFrameLength && before < kRecordCapacity)) {
        fuzz::Fail("a frame was counted or refused against its length and the store");
    }
    // Once more into the full store, which must refuse it.
    if (counted && (flags & 2) && DecodeBeaconFrame(store, window, frame)) {
        fuzz::Fail("a full store took a frame");
    }
    ShowRecord(store, window, store.RecordCount);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        ChannelDisplayText(ch, store.Slot(store.RecordCount ? store.RecordCount : 1).Values[ch],
                           store.DisplayLocale);
    }
    return 0;
}
