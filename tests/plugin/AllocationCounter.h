#pragma once

#include <cstddef>

// Counts calls of the global operator new made on the current thread while a
// ScopedAllocationCount is alive (the replacement lives in AllocationCounter.cpp).
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    size_t count() const;
};
