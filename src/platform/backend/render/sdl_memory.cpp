#include "platform/backend/render/sdl_memory.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace backend {
namespace {

// Every block starts with a header that says its size class; what SDL gets follows it, aligned
// as malloc aligns.
constexpr std::size_t kHeader = alignof(std::max_align_t);
// Four classes for each power of two, so a block wastes at most a quarter of what it holds.
constexpr int kSubClasses = 4;
constexpr std::size_t kSmallest = 64;
// A full 1080 x 1920 surface is 8.3 MB; larger requests go straight to the system.
constexpr std::size_t kLargest = std::size_t{16} << 20;
constexpr std::uint32_t kDirect = 0xFFFFFFFFu;
// What a class keeps when nothing uses it: enough for the surfaces of one batch of triangles
// in flight, without holding a peak's worth of big surfaces for ever.
constexpr std::size_t kKeptBytesPerClass = std::size_t{32} << 20;
constexpr int kKeptBlocksPerClass = 64;

struct Header {
  std::uint32_t size_class;
  std::size_t bytes;  // of a block taken straight from the system
};
static_assert(sizeof(Header) <= kHeader);

struct FreeBlock {
  FreeBlock* next;
};

struct SizeClass {
  FreeBlock* free = nullptr;
  int kept = 0;
};

// The class that holds `size` bytes: 0 up to kSmallest, then four for each power of two.
constexpr int kSmallestBits = std::bit_width(kSmallest) - 1;
constexpr int ClassOf(std::size_t size) {
  if (size <= kSmallest) return 0;
  const int top = std::bit_width(size - 1) - 1;  // 2^top < size <= 2^(top+1)
  const std::size_t base = std::size_t{1} << top;
  const std::size_t step = base / kSubClasses;
  const int sub = static_cast<int>((size - base + step - 1) / step) - 1;  // 0 .. kSubClasses-1
  return (top - kSmallestBits) * kSubClasses + sub + 1;
}
// The bytes a block of the class holds.
constexpr std::size_t BytesOf(int size_class) {
  if (size_class == 0) return kSmallest;
  const int top = (size_class - 1) / kSubClasses + kSmallestBits;
  const int sub = (size_class - 1) % kSubClasses;
  const std::size_t base = std::size_t{1} << top;
  return base + base / kSubClasses * static_cast<std::size_t>(sub + 1);
}
constexpr int kClasses = (std::bit_width(kLargest) - 1 - kSmallestBits) * kSubClasses + 1;
static_assert(ClassOf(kLargest) == kClasses - 1 && BytesOf(kClasses - 1) == kLargest);

std::mutex g_mutex;
std::array<SizeClass, kClasses> g_classes;
std::atomic<std::size_t> g_taken{0};

void* Take(std::size_t size) {
  if (size > kLargest) {
    auto* h = static_cast<Header*>(std::malloc(kHeader + size));
    if (!h) return nullptr;
    h->size_class = kDirect;
    h->bytes = size;
    return reinterpret_cast<char*>(h) + kHeader;
  }
  const int c = ClassOf(size);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    SizeClass& sc = g_classes[static_cast<std::size_t>(c)];
    if (FreeBlock* b = sc.free) {
      sc.free = b->next;
      --sc.kept;
      auto* h = reinterpret_cast<Header*>(b);
      h->size_class = static_cast<std::uint32_t>(c);
      return reinterpret_cast<char*>(h) + kHeader;
    }
  }
  auto* h = static_cast<Header*>(std::malloc(kHeader + BytesOf(c)));
  if (!h) return nullptr;
  g_taken.fetch_add(1, std::memory_order_relaxed);
  h->size_class = static_cast<std::uint32_t>(c);
  return reinterpret_cast<char*>(h) + kHeader;
}

Header* HeaderOf(void* p) {
  return reinterpret_cast<Header*>(static_cast<char*>(p) - kHeader);
}

void SDLCALL Free(void* p) {
  if (!p) return;
  Header* h = HeaderOf(p);
  const std::uint32_t c = h->size_class;
  if (c != kDirect) {
    std::lock_guard<std::mutex> lock(g_mutex);
    SizeClass& sc = g_classes[c];
    const std::size_t kept_bytes = static_cast<std::size_t>(sc.kept) * BytesOf(static_cast<int>(c));
    if (sc.kept < kKeptBlocksPerClass &&
        kept_bytes + BytesOf(static_cast<int>(c)) <= kKeptBytesPerClass) {
      auto* b = reinterpret_cast<FreeBlock*>(h);
      b->next = sc.free;
      sc.free = b;
      ++sc.kept;
      return;
    }
  }
  std::free(h);
}

void* SDLCALL Malloc(std::size_t size) {
  return Take(size ? size : 1);
}

void* SDLCALL Calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  const std::size_t bytes = count * size;
  void* p = Take(bytes ? bytes : 1);
  if (p) std::memset(p, 0, bytes);
  return p;
}

void* SDLCALL Realloc(void* p, std::size_t size) {
  if (!p) return Take(size ? size : 1);
  const Header* h = HeaderOf(p);
  const std::uint32_t c = h->size_class;
  if (c != kDirect && size <= BytesOf(static_cast<int>(c))) return p;  // still fits its block
  void* q = Take(size ? size : 1);
  if (!q) return nullptr;
  const std::size_t held = c != kDirect ? BytesOf(static_cast<int>(c)) : h->bytes;
  std::memcpy(q, p, held < size ? held : size);
  Free(p);
  return q;
}

}  // namespace

bool KeepSdlAllocations() {
  if (SDL_GetNumAllocations() != 0) return false;
  return SDL_SetMemoryFunctions(Malloc, Calloc, Realloc, Free) == 0;
}

KeptAllocator KeptSdlAllocator() {
  return {Malloc, Calloc, Realloc, Free};
}

std::size_t SdlBlocksTaken() {
  return g_taken.load(std::memory_order_relaxed);
}

}  // namespace backend
