#pragma once
// Counts every heap allocation of the benchmark program: operator new and the malloc family
// (malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign).

#include <atomic>
#include <cstdint>

namespace bench {
std::uint64_t AllocationCount();
}
