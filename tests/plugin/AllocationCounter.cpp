/*
 * Tallies heap allocations per thread, so that a test can learn how often a stretch of code
 * allocates. A ScopedAllocationCount zeroes and opens the calling thread's tally, and the replaced
 * allocation functions add to it through noteAllocation until the scope ends. With glibc and no
 * sanitizer the C functions do the counting, and operator new reaches them through malloc or
 * posix_memalign; otherwise operator new counts for itself. Freeing is not counted.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

// Every heap allocation of the process is counted, not only operator new: JUCE's
// HeapBlock (behind AudioBuffer) calls std::malloc and std::realloc directly, and
// aligned allocations take their own entry points. glibc's __libc_* functions are the
// allocator underneath; replacing malloc in the program interposes on every library.
// Under a sanitizer, whose runtime owns malloc, only operator new is counted.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZG_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZG_SANITIZED_HEAP 1
#endif

namespace
{
    // Constant-initialised, so reading them needs no allocation even on a new thread.
    thread_local bool counting = false;
    thread_local size_t allocations = 0;

    // Runs inside malloc, so it must not allocate: that would enter malloc again without end. Each
    // thread has its own flag and tally, so no lock is needed.
    void noteAllocation() noexcept
    {
        if (counting)
            ++allocations;
    }
}

// The tally belongs to the thread, not to the object, so scopes must not overlap on one thread: an
// inner one would zero the outer count and, on ending, stop it.
ScopedAllocationCount::ScopedAllocationCount()
{
    allocations = 0;
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    counting = false;
}

size_t ScopedAllocationCount::count() const
{
    return allocations;
}

#if defined(__GLIBC__) && ! defined(ZG_SANITIZED_HEAP)
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        // POSIX reports a bad alignment through the return value: 24 is refused because 24 & 23 is
        // 16, not 0. Nothing is allocated on this path, so nothing is counted.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* p)
    {
        __libc_free (p);
    }
}

// operator new reaches the counted malloc above.
#define ZG_COUNT_IN_NEW()
#else
#define ZG_COUNT_IN_NEW() noteAllocation()
#endif

namespace
{
    void* allocate (size_t size)
    {
        ZG_COUNT_IN_NEW();
        // malloc may answer a zero size with null, which would look like exhausted memory here, so
        // at least one byte is requested.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (size_t size, std::align_val_t alignment)
    {
        ZG_COUNT_IN_NEW();
        // posix_memalign refuses alignments below the size of a pointer, so a 4-byte request is
        // raised to 8 on a 64-bit system.
        const auto a = std::max ((size_t) alignment, sizeof (void*));
        void* p = nullptr;
        if (posix_memalign (&p, a, size == 0 ? 1 : size) == 0)
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    ZG_COUNT_IN_NEW();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    ZG_COUNT_IN_NEW();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
// Blocks from malloc and from posix_memalign are both released with free, so these forms can
// ignore the size and alignment they are given.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
