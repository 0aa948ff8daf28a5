#include "platform/ads.h"

#include "platform/offline/no_ads.h"

namespace platform {
namespace {
Ads* g_client = nullptr;
}

Ads& Ads::Get() {
  static NoAds none;
  return g_client ? *g_client : none;
}

void Ads::Set(Ads* client) {
  g_client = client;
}

}  // namespace platform
