/*
 * Hands out the client given to Set, or an in-memory default built on first use when there is
 * none.
 */
#include "platform/analytics.h"

#include "platform/offline/in_memory_analytics.h"

namespace platform {
namespace {
Analytics* g_client = nullptr;
}

InMemoryAnalytics& DefaultAnalytics() {
  static InMemoryAnalytics in_memory;
  return in_memory;
}

Analytics& Analytics::Get() {
  return g_client ? *g_client : DefaultAnalytics();
}

void Analytics::Set(Analytics* client) {
  g_client = client;
}

}  // namespace platform
