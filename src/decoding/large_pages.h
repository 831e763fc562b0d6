#pragma once

#include <cstddef>
#include <new>
#include <utility>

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

// The same for a buffer of bytes that are always written before they are
// read: growing it leaves the new bytes as they are instead of zeroing
// them first.
template <class T>
struct UnsetLargePageAllocator : LargePageAllocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UnsetLargePageAllocator<U>;
    };
    UnsetLargePageAllocator() = default;
    template <class U>
    UnsetLargePageAllocator(const UnsetLargePageAllocator<U>&) {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace orventa
