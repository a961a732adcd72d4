// The allocator entry points of glibc, counted per thread and handed on to glibc's own
// implementation (its __libc_ names), so nothing here allocates or recurses.

#include "AllocatorCalls.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>

// glibc's own implementation, under its own (reserved) names.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C"
{
    // These names reach glibc's allocator without passing through the exported functions below;
    // calling plain malloc from here would come back into this file and recurse.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
}
// NOLINTEND(bugprone-reserved-identifier)

#define ZG_EXPORT __attribute__ ((visibility ("default")))

namespace
{
    // One instance per thread, so a count needs no lock or atomic, and calls made by other threads
    // never show up in it.
    struct Counters
    {
        // Zero-initialised to false, so a thread counts nothing until it calls
        // zgStartCountingAllocatorCalls.
        bool on;
        long long allocations;
        long long frees;
    };

    // Plain data in the initial TLS block: reading it never calls the allocator.
    __attribute__ ((tls_model ("initial-exec"))) thread_local Counters counters;

    // Called before the allocation is attempted, so a request that fails or is rejected still adds
    // one.
    inline void countAllocation()
    {
        if (counters.on)
            ++counters.allocations;
    }

    inline void countFree()
    {
        if (counters.on)
            ++counters.frees;
    }

    // Shared by the throwing forms of new. A size of 0 becomes 1 byte, so a null result can only
    // mean failure and turns into bad_alloc.
    void* allocateOrThrow (size_t size)
    {
        countAllocation();
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    // As allocateOrThrow, for over-aligned types. Blocks from __libc_memalign go back through
    // __libc_free like any other, which is why one release serves both.
    void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment)
    {
        countAllocation();
        if (auto* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    // Every operator delete ends here. It goes straight to __libc_free and not to the exported
    // free, which would count the same call twice.
    void release (void* p) noexcept
    {
        countFree();
        __libc_free (p);
    }
}

extern "C"
{
    ZG_EXPORT void zgStartCountingAllocatorCalls()
    {
        // Sets the flag and clears both totals in one step, so a second start on the same thread
        // discards what was counted so far instead of nesting.
        counters = { true, 0, 0 };
    }

    ZG_EXPORT ZgAllocatorCalls zgStopCountingAllocatorCalls()
    {
        // Must run on the thread that started the count, since it reads that thread's own totals.
        // They stay in place until the next start, so a repeated stop returns the same numbers.
        counters.on = false;
        return { counters.allocations, counters.frees };
    }

    ZG_EXPORT void* malloc (size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    ZG_EXPORT void* calloc (size_t count, size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    // Adds one allocation whether the block grows, shrinks or moves, and never a free, even when
    // glibc releases the old block on the way.
    ZG_EXPORT void* realloc (void* p, size_t size)
    {
        countAllocation();
        return __libc_realloc (p, size);
    }

    ZG_EXPORT void* reallocarray (void* p, size_t count, size_t size)
    {
        countAllocation();
        // Dividing avoids the overflow that the product could hit. With a 64-bit size_t, size 16
        // and count 2^60 + 1, the product would wrap to 16 bytes; SIZE_MAX / 16 is 2^60 - 1, so
        // the call is refused and the block at p stays valid. The size != 0 test guards the
        // division.
        if (size != 0 && count > SIZE_MAX / size)
        {
            errno = ENOMEM;
            return nullptr;
        }
        return __libc_realloc (p, count * size);
    }

    ZG_EXPORT void free (void* p)
    {
        countFree();
        __libc_free (p);
    }

    ZG_EXPORT void* memalign (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    ZG_EXPORT void* aligned_alloc (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    ZG_EXPORT int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countAllocation();
        // A power of two shares no bit with the number below it: 32 & 31 is 0 and passes, 24 & 23
        // is 16 and gives EINVAL. Zero is caught by the size comparison.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        auto* p = __libc_memalign (alignment, size);
        // Errors come back as the return value, and *result is written only on success. A null
        // pointer for size 0 is not taken as a failure.
        if (p == nullptr && size != 0)
            return ENOMEM;
        *result = p;
        return 0;
    }

    ZG_EXPORT void* valloc (size_t size)
    {
        countAllocation();
        return __libc_valloc (size);
    }

    ZG_EXPORT void* pvalloc (size_t size)
    {
        countAllocation();
        return __libc_pvalloc (size);
    }
}

// Replacing the global operators here calls glibc directly, so one new counts once and not a
// second time through malloc.
ZG_EXPORT void* operator new (size_t size) { return allocateOrThrow (size); }
ZG_EXPORT void* operator new[] (size_t size) { return allocateOrThrow (size); }
ZG_EXPORT void* operator new (size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
ZG_EXPORT void* operator new[] (size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

// The nothrow forms hand a null pointer to the caller where the others throw, so they skip the
// allocateOrThrow helpers.
ZG_EXPORT void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

ZG_EXPORT void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

ZG_EXPORT void* operator new (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_memalign ((size_t) alignment, size == 0 ? 1 : size);
}

ZG_EXPORT void* operator new[] (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_memalign ((size_t) alignment, size == 0 ? 1 : size);
}

// The size and alignment arguments are ignored throughout: __libc_free needs only the pointer.
ZG_EXPORT void operator delete (void* p) noexcept { release (p); }
ZG_EXPORT void operator delete[] (void* p) noexcept { release (p); }
ZG_EXPORT void operator delete (void* p, size_t) noexcept { release (p); }
ZG_EXPORT void operator delete[] (void* p, size_t) noexcept { release (p); }
ZG_EXPORT void operator delete (void* p, std::align_val_t) noexcept { release (p); }
ZG_EXPORT void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
ZG_EXPORT void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p); }
ZG_EXPORT void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p); }
ZG_EXPORT void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
ZG_EXPORT void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
ZG_EXPORT void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
ZG_EXPORT void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
