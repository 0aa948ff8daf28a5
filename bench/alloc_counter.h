#pragma once
// Counts calls of the global operator new in the benchmark program.

#include <atomic>
#include <cstdint>

namespace bench {
std::uint64_t AllocationCount();
}
