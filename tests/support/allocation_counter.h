#pragma once

#include <cstddef>

// Heap allocations made in this test program so far.
std::size_t allocationCount();
