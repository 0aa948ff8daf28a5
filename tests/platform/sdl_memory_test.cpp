// The blocks SDL's allocations are served from: every size gets a block that holds it, a freed
// block serves the next request of its size without the system, and growing keeps the bytes.

#include "platform/backend/render/sdl_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using backend::KeptSdlAllocator;
using backend::SdlBlocksTaken;

// Sizes around every class edge that matters: the smallest, the steps inside a power of two,
// the largest kept (a 1080 x 1920 surface fits), and beyond it.
const std::size_t kSizes[] = {
    1,    63,   64,   65,    80,      81,      127,      128,           129,
    1000, 4096, 4097, 65536, 1 << 20, 8294400, 16 << 20, (16 << 20) + 1};

TEST(SdlMemory, EveryBlockHoldsItsSizeAndComesBackForTheNextOfItsSize) {
  const auto a = KeptSdlAllocator();
  for (std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    auto* p = static_cast<std::uint8_t*>(a.malloc(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
    // All of it is ours to write (the sanitizers of the debug build watch the edges).
    std::memset(p, 0xAB, size);
    a.free(p);
    const std::size_t taken = SdlBlocksTaken();
    void* again = a.malloc(size);
    if (size <= (16 << 20)) {
      EXPECT_EQ(again, p) << "a freed block of the size serves the next request";
      EXPECT_EQ(SdlBlocksTaken(), taken);
    }
    a.free(again);
  }
}

TEST(SdlMemory, CallocClearsAReusedBlockAndReallocKeepsTheBytes) {
  const auto a = KeptSdlAllocator();
  auto* dirty = static_cast<std::uint8_t*>(a.malloc(300));
  std::memset(dirty, 0xFF, 300);
  a.free(dirty);
  auto* clear = static_cast<std::uint8_t*>(a.calloc(30, 10));
  ASSERT_NE(clear, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(clear[i], 0) << i;
  a.free(clear);
  EXPECT_EQ(a.calloc(SIZE_MAX / 2, 4), nullptr) << "an overflowing count is refused";

  // Grown through every kind of block, small to kept to straight from the system, and back.
  std::vector<std::uint8_t> expect;
  void* p = a.realloc(nullptr, 10);
  for (std::size_t size : {10u, 70u, 5000u, 1u << 21, (16u << 20) + 100, (17u << 20), 50u}) {
    p = a.realloc(p, size);
    ASSERT_NE(p, nullptr);
    auto* bytes = static_cast<std::uint8_t*>(p);
    for (std::size_t i = 0; i < expect.size() && i < size; ++i) ASSERT_EQ(bytes[i], expect[i]);
    expect.resize(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = expect[i] = static_cast<std::uint8_t>(i * 7);
  }
  a.free(p);
  a.free(nullptr);
}

}  // namespace
