#pragma once
// The server's counters, in the Prometheus text format: requests by route and status, request
// latency by route, replays by result and their duration, refusals by reason, the queue depth.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace server {

class Metrics {
 public:
  // Upper bounds of the latency buckets, in seconds: from a page served from memory to a replay
  // that waited in a long queue.
  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1.0,  5.0};

  void Request(const std::string& route, int status, double seconds);
  void Replay(const std::string& result, double seconds);
  void Refusal(const std::string& reason);
  void Registration();
  void RateLimited(const std::string& limit);
  // The queue depth is read when the metrics are: the store knows it.
  void SetQueueDepth(std::function<std::int64_t()> read);

  std::string Text() const;

 private:
  struct Histogram {
    std::array<std::uint64_t, kBuckets.size()> buckets{};
    std::uint64_t count = 0;
    double sum = 0;
    void Observe(double seconds);
  };

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, std::uint64_t> requests_;
  std::map<std::string, Histogram> latency_;
  std::map<std::string, std::uint64_t> replays_;
  Histogram replay_seconds_;
  std::map<std::string, std::uint64_t> refusals_;
  std::map<std::string, std::uint64_t> rate_limited_;
  std::uint64_t registrations_ = 0;
  std::function<std::int64_t()> queue_depth_;
};

}  // namespace server
