#include "platform/engine/task.h"

#include <array>
#include <cstdint>
#include <new>

namespace engine {
namespace {
// A free list of equal blocks. Task frames of the game are small; a larger one, or one past the
// pool's capacity, falls back to the heap.
constexpr std::size_t kBlockSize = 512;
constexpr std::size_t kBlocks = 128;

struct FramePool {
  alignas(std::max_align_t) std::array<std::byte, kBlockSize * kBlocks> storage{};
  std::array<std::uint16_t, kBlocks> free_list{};
  std::size_t free_count = kBlocks;
  FramePool() {
    for (std::size_t i = 0; i < kBlocks; ++i)
      free_list[i] = static_cast<std::uint16_t>(kBlocks - 1 - i);
  }
  bool Owns(void* p) const {
    auto* b = static_cast<const std::byte*>(p);
    return b >= storage.data() && b < storage.data() + storage.size();
  }
};
FramePool& Pool() {
  static FramePool pool;
  return pool;
}
}  // namespace

void* AllocateTaskFrame(std::size_t size) {
  auto& pool = Pool();
  if (size <= kBlockSize && pool.free_count > 0) {
    std::uint16_t index = pool.free_list[--pool.free_count];
    return pool.storage.data() + static_cast<std::size_t>(index) * kBlockSize;
  }
  return ::operator new(size);
}

void FreeTaskFrame(void* p, std::size_t /*size*/) {
  auto& pool = Pool();
  if (pool.Owns(p)) {
    auto offset = static_cast<std::size_t>(static_cast<std::byte*>(p) - pool.storage.data());
    pool.free_list[pool.free_count++] = static_cast<std::uint16_t>(offset / kBlockSize);
    return;
  }
  // The unsized form pairs with the unsized new above, and needs no -fsized-deallocation.
  ::operator delete(p);
}

}  // namespace engine
