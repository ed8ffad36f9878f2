/*
 * Each replacement notes the call and then passes it on to glibc's own __libc_ entry points, so
 * every block still comes from one heap and goes back to it. Locks are counted the same way, with
 * the next pthread_mutex_lock found through dlsym. The armed flag belongs to a thread, while the
 * three totals are shared by the process and never reset, so a caller compares a reading taken
 * before with one taken after.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

extern "C"
{
    // Calling these by name, and not malloc or free, keeps the replacements below from calling
    // themselves.
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);
}

namespace
{
// Armed on the thread whose work is counted: what other threads do meanwhile (a plug-in's
// message thread starting up, say) is not that work.
thread_local bool armed = false;
std::atomic<long> allocations { 0 };
std::atomic<long> deallocations { 0 };
std::atomic<long> locks { 0 };

// Counts the request before its outcome is known, so an allocation that fails counts as well. The
// increments are relaxed because only the sums matter; they order no other data.
void noteAllocation() noexcept
{
    if (armed)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void noteDeallocation(void* p) noexcept
{
    if (p != nullptr && armed)
        deallocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocateOrThrow(std::size_t size)
{
    noteAllocation();
    // operator new has to give a non-null pointer even for size 0, while malloc(0) may return null
    // and would then be taken for a failure.
    if (void* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* p = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept
{
    noteDeallocation(p);
    __libc_free(p);
}
} // namespace

namespace quillwave::testing
{
void armCounting(bool shouldCount) noexcept { armed = shouldCount; }

RealtimeCounts currentCounts() noexcept { return { allocations.load(), deallocations.load(), locks.load() }; }
} // namespace quillwave::testing

extern "C"
{
    void* malloc(std::size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* p, std::size_t size)
    {
        // One allocation whatever happens to the block: a move or a release inside realloc adds
        // nothing to the deallocations.
        noteAllocation();
        return __libc_realloc(p, size);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign(alignment, size);
        return *result == nullptr ? 12 /* ENOMEM */ : 0;
    }

    void free(void* p) { release(p); }

    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        using LockFunction = int (*)(pthread_mutex_t*);
        // RTLD_NEXT skips this definition and finds the next one in lookup order; finding this one
        // again would recurse without end.
        static const auto next = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));

        if (armed)
            locks.fetch_add(1, std::memory_order_relaxed);

        return next(mutex);
    }
}

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // A failure returns null here, so allocateOrThrow cannot serve this form.
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
// Blocks from memalign go back through the same free, so neither alignment nor size is needed.
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
