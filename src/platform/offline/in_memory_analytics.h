#pragma once
// The analytics client of a build without a service (the default client).

#include <string>
#include <vector>

#include "platform/analytics.h"

namespace platform {

// The backend of a build without an analytics service: the events stay in memory, where tests
// and scripts can read them, and go nowhere else.
class InMemoryAnalytics : public Analytics {
 public:
  void LogEvent(const std::string& name) override { events_.push_back(name); }
  // The events logged since the previous call.
  std::vector<std::string> TakeEvents();

 private:
  std::vector<std::string> events_;
};

// The default client, for readers of what it kept.
InMemoryAnalytics& DefaultAnalytics();

}  // namespace platform
