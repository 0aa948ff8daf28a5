/*
 * Hands over the logged events by swapping, which leaves the log empty.
 */
#include "platform/offline/in_memory_analytics.h"

namespace platform {

std::vector<std::string> InMemoryAnalytics::TakeEvents() {
  std::vector<std::string> out;
  out.swap(events_);
  return out;
}

}  // namespace platform
