#include "record_store.h"

#include <cstdlib>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orventa {

namespace {
constexpr std::size_t kLargePage = std::size_t{2} << 20;
}  // namespace

template <class T>
void* SlotAllocator<T>::AllocateSlots(std::size_t bytes) {
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* p = std::aligned_alloc(kLargePage, rounded);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A hint; without large pages nothing changes. Only the pages the slots
    // fill whole are large: a large page for the last part of the slots
    // would make 1.4 MB of its 2 MB resident for nothing.
    const std::size_t whole = bytes / kLargePage * kLargePage;
    if (whole > 0) {
        madvise(p, whole, MADV_HUGEPAGE);
    }
    if (whole < rounded) {
        madvise(static_cast<char*>(p) + whole, rounded - whole, MADV_NOHUGEPAGE);
    }
#endif
    return p;
}

template <class T>
void SlotAllocator<T>::FreeSlots(void* p) {
    std::free(p);
}

template struct SlotAllocator<TelemetryRecord>;

namespace {
QLocale DefaultDisplayLocale() {
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}
}  // namespace

RecordStore::RecordStore() : Records(kRecordCapacity), DisplayLocale(DefaultDisplayLocale()) {}

void RecordStore::Reset() {
    RecordCount = 0;
    StoreFullReported = false;
    CurrentFileIsSample = false;
}

}  // namespace orventa
