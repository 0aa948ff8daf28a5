#include "platform/analytics.h"

namespace platform {
namespace {

// The client until a backend is set: events go nowhere.
class NoAnalytics : public Analytics {
 public:
  void LogEvent(const std::string&) override {}
};

Analytics* g_client = nullptr;

}  // namespace

Analytics& Analytics::Get() {
  static NoAnalytics none;
  return g_client ? *g_client : none;
}

void Analytics::Set(Analytics* client) {
  g_client = client;
}

}  // namespace platform
