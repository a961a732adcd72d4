#pragma once

#include <cstddef>

// Counts the heap allocations (operator new, malloc, calloc, realloc and the aligned
// forms) made on the current thread while a ScopedAllocationCount is alive. The
// replacements live in AllocationCounter.cpp.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    size_t count() const;
};
