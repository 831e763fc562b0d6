#pragma once

#include <cstddef>

namespace orventa {

// Memory for large blocks that are filled soon after they are taken: the
// record slots, the frames of an import on their way to the archive. On a
// machine where every small page costs a trap when first touched (virtual
// machines above all), filling such a block page by page costs more than
// what goes into it. Where the system offers large pages the block asks for
// them for its whole 2 MB parts, and for its last part when that is nearly
// full: a large page over a small last part would keep up to 2 MB resident
// for a few bytes. A block smaller than a large page is plain memory.
void* AllocateLargePages(std::size_t bytes);
// The size of the large pages that hold this many bytes: a block of that
// size lies in large pages from its first byte to its last.
std::size_t WholeLargePages(std::size_t bytes);
void FreeLargePages(void* p);

template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLargePages(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { FreeLargePages(p); }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const {
        return true;
    }
};

}  // namespace orventa
