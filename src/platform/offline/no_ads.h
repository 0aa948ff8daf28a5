#pragma once
// The advertising client of a build without an SDK (the default client).

#include "platform/ads.h"

namespace platform {

// The backend of a build without an advertising SDK: no video is ever ready, and a show that is
// asked for anyway fails.
class NoAds : public Ads {
 public:
  void Initialize(const std::string&, bool) override {}
  bool IsReady(const std::string&) const override { return false; }
  void Show(const std::string& placement, std::function<void(VideoResult)> done) override;
};

}  // namespace platform
