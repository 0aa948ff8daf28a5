/*
 * Carries callbacks across threads in a mutex-guarded vector that Drain swaps out and runs.
 */
#include "platform/engine/completions.h"

#include <mutex>
#include <vector>

namespace engine {
namespace {
struct Queue {
  std::mutex mutex;
  std::vector<Completions::Callback> posted;
  std::vector<Completions::Callback> running;  // kept to reuse its storage
};
Queue& Q() {
  static Queue q;
  return q;
}
}  // namespace

void Completions::Post(Callback callback) {
  if (!callback) return;
  std::lock_guard lock(Q().mutex);
  Q().posted.push_back(std::move(callback));
}

void Completions::Drain() {
  auto& q = Q();
  {
    std::lock_guard lock(q.mutex);
    if (q.posted.empty()) return;
    q.running.swap(q.posted);
  }
  // Run with the mutex released, because a callback may call Post, which locks it again. The swap
  // sends such posts to the other vector, so this loop's vector does not change.
  for (auto& callback : q.running) callback();
  q.running.clear();
}

std::size_t Completions::pending() {
  std::lock_guard lock(Q().mutex);
  return Q().posted.size();
}

void Completions::Clear() {
  std::lock_guard lock(Q().mutex);
  Q().posted.clear();
}

}  // namespace engine
