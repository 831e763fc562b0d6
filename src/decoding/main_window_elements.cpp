/*
 * Keeps the navigator's maximum within 1..10000 before the window's own setter gets it.
 */
#include "main_window_elements.h"

#include <algorithm>

#include "record_store.h"

namespace orventa {

void MainWindowElements::SetNavigatorMax(int n) {
    SetHScroll1Max(std::clamp(n, 1, kRecordCapacity));
}

}  // namespace orventa
