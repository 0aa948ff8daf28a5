/*
 * Counts events in memory and renders them on demand as one text page. The recording methods each
 * take the one mutex, bump a counter in a map or member, and pass durations to a histogram; a
 * label's entry appears the first time it is counted. Text walks the same state under that mutex,
 * so the counters on a page belong to one moment, while the queue depth comes from a callback
 * called just before.
 */
#include "server/metrics.h"

#include <cstdio>

namespace server {
namespace {

// Nine significant digits at most, without trailing zeros: 1.0 becomes "1" and 0.0005 stays
// "0.0005".
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

void Family(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

// Takes no lock itself: callers hold mutex_. Buckets are cumulative, as the format wants, so there
// is no break at the first match: 0.03 s adds one to each of the six buckets from 0.05 to 5.0. A
// time of 7 s fits none and shows only in count and sum.
void Metrics::Histogram::Observe(double seconds) {
  for (std::size_t i = 0; i < kBuckets.size(); ++i)
    if (seconds <= kBuckets[i]) ++buckets[i];
  ++count;
  sum += seconds;
}

void Metrics::Request(const std::string& route, int status, double seconds) {
  std::lock_guard lock(mutex_);
  ++requests_[{route, status}];
  latency_[route].Observe(seconds);
}

void Metrics::Replay(const std::string& result, double seconds) {
  std::lock_guard lock(mutex_);
  ++replays_[result];
  replay_seconds_.Observe(seconds);
}

void Metrics::Refusal(const std::string& reason) {
  std::lock_guard lock(mutex_);
  ++refusals_[reason];
}

void Metrics::Registration() {
  std::lock_guard lock(mutex_);
  ++registrations_;
}

void Metrics::RateLimited(const std::string& limit) {
  std::lock_guard lock(mutex_);
  ++rate_limited_[limit];
}

void Metrics::SetQueueDepth(std::function<std::int64_t()> read) {
  std::lock_guard lock(mutex_);
  queue_depth_ = std::move(read);
}

std::string Metrics::Text() const {
  // The callback is copied under the lock and called after it is released, so a slow read does not
  // hold up threads that are recording. Without a callback the depth is reported as 0.
  std::function<std::int64_t()> depth;
  {
    std::lock_guard lock(mutex_);
    depth = queue_depth_;
  }
  // Read outside the lock: it asks the store.
  const std::int64_t queued = depth ? depth() : 0;

  std::lock_guard lock(mutex_);
  std::string out;
  // Writes one labelled series of a histogram; the caller writes the family's header once before
  // the first series.
  auto histogram = [&](const char* name, const std::string& labels, const Histogram& h) {
    const std::string sep = labels.empty() ? "" : ",";
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
      out += std::string(name) + "_bucket{" + labels + sep + "le=\"" + Number(kBuckets[i]) +
             "\"} " + std::to_string(h.buckets[i]) + "\n";
    // The +Inf bucket is the total count, which includes times above the last bound.
    out += std::string(name) + "_bucket{" + labels + sep + "le=\"+Inf\"} " +
           std::to_string(h.count) + "\n";
    // Without labels the braces are left out here, while the bucket lines always have them for le.
    const std::string braces = labels.empty() ? "" : "{" + labels + "}";
    out += std::string(name) + "_sum" + braces + " " + Number(h.sum) + "\n";
    out += std::string(name) + "_count" + braces + " " + std::to_string(h.count) + "\n";
  };

  Family(out, "pinpick_requests_total", "counter", "HTTP requests answered, by route and status.");
  for (const auto& [key, n] : requests_)
    out += "pinpick_requests_total{route=\"" + key.first + "\",status=\"" +
           std::to_string(key.second) + "\"} " + std::to_string(n) + "\n";
  Family(out, "pinpick_request_seconds", "histogram", "Time to answer a request, by route.");
  for (const auto& [route, h] : latency_)
    histogram("pinpick_request_seconds", "route=\"" + route + "\"", h);
  Family(out, "pinpick_replays_total", "counter", "Runs replayed, by result.");
  for (const auto& [result, n] : replays_)
    out += "pinpick_replays_total{result=\"" + result + "\"} " + std::to_string(n) + "\n";
  Family(out, "pinpick_replay_seconds", "histogram", "Time to replay one run.");
  histogram("pinpick_replay_seconds", "", replay_seconds_);
  Family(out, "pinpick_refusals_total", "counter", "Runs refused, by reason.");
  for (const auto& [reason, n] : refusals_)
    out += "pinpick_refusals_total{reason=\"" + reason + "\"} " + std::to_string(n) + "\n";
  Family(out, "pinpick_rate_limited_total", "counter", "Requests refused by a rate limit.");
  for (const auto& [limit, n] : rate_limited_)
    out += "pinpick_rate_limited_total{limit=\"" + limit + "\"} " + std::to_string(n) + "\n";
  Family(out, "pinpick_registrations_total", "counter", "Players registered.");
  out += "pinpick_registrations_total " + std::to_string(registrations_) + "\n";
  Family(out, "pinpick_queue_depth", "gauge", "Runs waiting for or in their replay.");
  out += "pinpick_queue_depth " + std::to_string(queued) + "\n";
  return out;
}

}  // namespace server
