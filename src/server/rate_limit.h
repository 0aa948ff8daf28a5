#pragma once
// Token buckets by key (a player, an address): `burst` requests at once, refilled at `per_minute`.
// Per-player limits bound how many layouts anyone can try; per-address limits bound everyone else.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimit {
 public:
  // per_minute 0 turns the limit off.
  RateLimit(double per_minute, double burst) : per_ms_(per_minute / 60000.0), burst_(burst) {}

  // Takes one token of key's bucket at now_ms; false when it is empty, with the whole seconds
  // until one is back in *retry_after.
  bool Take(const std::string& key, std::int64_t now_ms, int* retry_after);

 private:
  struct Bucket {
    double tokens;
    std::int64_t at_ms;
  };
  void Prune(std::int64_t now_ms);

  double per_ms_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::int64_t pruned_at_ms_ = 0;
};

}  // namespace server
