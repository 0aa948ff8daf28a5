#pragma once
// The advertising client of a build without adverts.

#include "platform/ads.h"

namespace platform {

// No advert is ever ready, and a show that is asked for anyway fails.
class NoAds : public Ads {
 public:
  void AddListener(AdsListener* listener) override { listeners_.Add(listener); }
  void RemoveListener(AdsListener* listener) override { listeners_.Remove(listener); }
  void Initialize(const std::string&, bool) override {}
  bool IsReady(const std::string&) const override { return false; }
  void Show(const std::string& placementId) override;

 private:
  AdsListeners listeners_;
};

}  // namespace platform
