#pragma once

// Counts the calls into the allocator made on the calling thread: malloc, calloc,
// realloc, reallocarray, the aligned forms and every operator new as allocations,
// free and every operator delete (also of a null pointer) as frees. The counter is an
// interposer linked into the host program ahead of the C library, so it sees the
// calls of every shared object the program loads, plug-ins among them.

extern "C"
{
    struct ZgAllocatorCalls
    {
        long long allocations;
        long long frees;
    };

    void zgStartCountingAllocatorCalls();
    ZgAllocatorCalls zgStopCountingAllocatorCalls();
}
