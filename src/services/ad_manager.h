#pragma once
// Rewarded videos, through the client of platform/ads.h. With the default client no video is
// ever ready, so the revive and double-coin buttons stay disabled.

#include <string>

#include "platform/engine/component.h"

class AdManager : public engine::Component {
 public:
  std::string_view TypeName() const override { return "AdManager"; }
  void VisitFields(engine::FieldVisitor& v) const override;
  bool VideoIsReady() const;
  void ShowRewardedVideo(int bonusType);

  std::string myVideoId = "rewardedVideo";
};
