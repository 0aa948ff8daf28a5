#include "server/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace server {

bool RateLimit::Take(const std::string& key, std::int64_t now_ms, int* retry_after) {
  if (per_ms_ <= 0) return true;
  std::lock_guard lock(mutex_);
  Prune(now_ms);
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now_ms});
  Bucket& b = it->second;
  if (!fresh) {
    // A clock set back refills nothing and takes nothing.
    const auto elapsed = static_cast<double>(std::max<std::int64_t>(0, now_ms - b.at_ms));
    b.tokens = std::min(burst_, b.tokens + elapsed * per_ms_);
    b.at_ms = std::max(b.at_ms, now_ms);
  }
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return true;
  }
  if (retry_after)
    *retry_after = std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / per_ms_ / 1000.0)));
  return false;
}

void RateLimit::Prune(std::int64_t now_ms) {
  // A bucket that has refilled is the same as none: drop those now and then, so that a flood of
  // addresses cannot grow the table for ever.
  if (now_ms - pruned_at_ms_ < 60'000 && buckets_.size() < 100'000) return;
  pruned_at_ms_ = now_ms;
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    const double refilled =
        it->second.tokens + static_cast<double>(now_ms - it->second.at_ms) * per_ms_;
    it = refilled >= burst_ ? buckets_.erase(it) : std::next(it);
  }
}

}  // namespace server
