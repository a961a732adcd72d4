#pragma once

#include <utility>

// Sorts [first, last) ascending in place. The lists sorted on the audio thread hold a
// dozen values at most, where insertion is as fast as anything, allocates nothing, and
// spares GCC 12's false out-of-bounds warning about std::sort on a small std::array.
template <typename Iterator>
void insertionSort (Iterator first, Iterator last) noexcept
{
    if (first == last)
        return;
    for (auto a = first + 1; a != last; ++a)
        for (auto b = a; b != first && *b < *(b - 1); --b)
            std::swap (*b, *(b - 1));
}
