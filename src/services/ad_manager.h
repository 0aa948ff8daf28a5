#pragma once
// Rewarded videos. Until an advertising SDK is configured on this platform no video is ever
// ready, so the revive and double-coin buttons stay disabled.

#include "platform/engine/component.h"

class AdManager : public engine::Component {
 public:
  std::string_view TypeName() const override { return "AdManager"; }
  void VisitFields(engine::FieldVisitor& v) const override;
  bool VideoIsReady() const;
  void ShowRewardedVideo(int bonusType);
};
