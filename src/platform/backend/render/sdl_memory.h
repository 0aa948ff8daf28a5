#pragma once
// SDL's own allocations served from blocks kept for reuse. SDL's software renderer makes and
// frees a surface for every blended triangle it fills (and more for some copies): without this,
// a frame of a few hundred triangles is a few thousand trips to the system allocator. Freed
// blocks go back to a list of their size and serve the next request of that size.

#include <cstddef>

namespace backend {

// Installs the kept blocks as SDL's allocator. Call it before anything else of SDL (a hint
// included): memory SDL took before from elsewhere could not be told apart. False (and SDL left
// on its own allocator) when SDL already holds memory.
bool KeepSdlAllocations();

// Blocks the kept allocator had to take from the system, since the start: a frame whose SDL
// allocations were all served from freed blocks adds none.
std::size_t SdlBlocksTaken();

// The allocator KeepSdlAllocations installs, for a test to call as SDL would.
struct KeptAllocator {
  void* (*malloc)(std::size_t);
  void* (*calloc)(std::size_t, std::size_t);
  void* (*realloc)(void*, std::size_t);
  void (*free)(void*);
};
KeptAllocator KeptSdlAllocator();

}  // namespace backend
