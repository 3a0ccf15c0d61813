#pragma once

#include <cstddef>

// The heap blocks a stretch of the program takes and gives back. malloc and
// its relatives are replaced for the whole program, so jsoncpp's string
// copies count as well as every operator new; outside a count they cost
// one test of a flag.
struct HeapCounts {
    std::size_t allocations = 0;  // blocks taken (realloc counts as one)
    std::size_t releases = 0;     // blocks given back
    long long heldBytes = 0;      // usable bytes taken less those given back
};

void startHeapCount();
HeapCounts stopHeapCount();

// Counts one call of f.
template <class F>
HeapCounts heapCountOf(F&& f)
{
    startHeapCount();
    f();
    return stopHeapCount();
}
