// Replaces the C library's allocator entry points with counting ones that
// hand on to glibc's own implementation.

#include "bench/heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

extern "C" {
// glibc's own entry points. The replacements below must call these, since calling malloc or free
// would lead back into themselves.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> releases{0};
// Signed, because a block taken before the count may be released during it and push the sum below
// zero.
std::atomic<long long> heldBytes{0};

long long usable(void* block)
{
    // The usable size can exceed the size asked for; taking and releasing both use it, so a
    // block's two entries cancel out.
    return static_cast<long long>(malloc_usable_size(block));
}

// Passes the block through, so callers can return it directly. A failed allocation, being null, is
// not counted.
void* taken(void* block)
{
    if (block != nullptr && counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        heldBytes.fetch_add(usable(block), std::memory_order_relaxed);
    }
    return block;
}

void givingBack(void* block)
{
    if (block != nullptr && counting.load(std::memory_order_relaxed)) {
        releases.fetch_add(1, std::memory_order_relaxed);
        heldBytes.fetch_sub(usable(block), std::memory_order_relaxed);
    }
}

}  // namespace

void startHeapCount()
{
    // Zeroed before the flag goes up, so that no counted block is wiped out by the reset.
    allocations = 0;
    releases = 0;
    heldBytes = 0;
    counting = true;
}

HeapCounts stopHeapCount()
{
    counting = false;
    return {allocations.load(), releases.load(), heldBytes.load()};
}

extern "C" {

void* malloc(std::size_t size) noexcept
{
    return taken(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    return taken(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size) noexcept
{
    // Read before the call, as the old block may no longer exist after it.
    const long long before = block != nullptr ? usable(block) : 0;
    void* const moved = __libc_realloc(block, size);
    // Null for a non-zero size is a failure that leaves the old block in place, so nothing is
    // released. Null for size 0 means the block was freed. Growing from 24 to 40 usable bytes
    // counts one release, one allocation and 16 more bytes held.
    const bool done = moved != nullptr || size == 0;
    if (done && block != nullptr && counting.load(std::memory_order_relaxed)) {
        releases.fetch_add(1, std::memory_order_relaxed);
        heldBytes.fetch_sub(before, std::memory_order_relaxed);
    }
    return taken(moved);
}

void free(void* block) noexcept
{
    // Has to come before the release, since it asks for the size of a live block.
    givingBack(block);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    return taken(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return taken(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept
{
    void* const aligned = __libc_memalign(alignment, size);
    // Failure is told by the return value, and the caller's pointer stays untouched.
    if (aligned == nullptr)
        return ENOMEM;
    *block = taken(aligned);
    return 0;
}

}  // extern "C"
