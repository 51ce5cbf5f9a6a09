#pragma once

// The heap a benchmark's run needs at its peak, counted by a replaced global
// operator new and delete. The replacements are definitions: include this
// header in the one source file of a benchmark program, never in a library.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace varnix::bench {

namespace heap_detail {
inline std::atomic<std::size_t> inUse{0};
inline std::atomic<std::size_t> peak{0};

inline void noteAllocation(void* p) {
    const std::size_t size = malloc_usable_size(p);
    const std::size_t now = inUse.fetch_add(size) + size;
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

inline void* allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    noteAllocation(p);
    return p;
}

inline void release(void* p) noexcept {
    if (!p) return;
    inUse.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
}  // namespace heap_detail

// The peak of heap in use since start(), beyond what was in use then.
class HeapPeak {
public:
    void start() {
        base_ = heap_detail::inUse.load();
        heap_detail::peak.store(base_);
    }
    std::size_t sinceStart() const { return heap_detail::peak.load() - base_; }

private:
    std::size_t base_ = 0;
};

}  // namespace varnix::bench

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return varnix::bench::heap_detail::allocate(size); }
void* operator new[](std::size_t size) { return varnix::bench::heap_detail::allocate(size); }
void operator delete(void* p) noexcept { varnix::bench::heap_detail::release(p); }
void operator delete[](void* p) noexcept { varnix::bench::heap_detail::release(p); }
void operator delete(void* p, std::size_t) noexcept { varnix::bench::heap_detail::release(p); }
void operator delete[](void* p, std::size_t) noexcept { varnix::bench::heap_detail::release(p); }
#pragma GCC diagnostic pop
