#include "large_pages.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orventa {

namespace {
constexpr std::size_t kLargePage = std::size_t{2} << 20;
// A last part this close to a whole large page takes one as well.
constexpr std::size_t kNearlyFull = kLargePage / 8 * 7;
}  // namespace

void* AllocateLargePages(std::size_t bytes) {
    if (bytes < kLargePage) {
        // Too small to hold a large page: taken as any other memory.
        void* p = std::malloc(std::max<std::size_t>(bytes, 1));
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        return p;
    }
    const std::size_t rounded = WholeLargePages(bytes);
    void* p = std::aligned_alloc(kLargePage, rounded);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A hint; without large pages nothing changes.
    const std::size_t tail = bytes % kLargePage;
    const std::size_t whole = tail >= kNearlyFull ? rounded : bytes - tail;
    if (whole > 0) {
        madvise(p, whole, MADV_HUGEPAGE);
    }
    if (whole < rounded) {
        madvise(static_cast<char*>(p) + whole, rounded - whole, MADV_NOHUGEPAGE);
    }
#endif
    return p;
}

std::size_t WholeLargePages(std::size_t bytes) {
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

void FreeLargePages(void* p) {
    // Whether it came from malloc or aligned_alloc.
    std::free(p);
}

}  // namespace orventa
