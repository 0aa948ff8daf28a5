#include "services/ad_manager.h"

#include "core/game_manager.h"
#include "platform/ads.h"

bool AdManager::VideoIsReady() const {
  return platform::Ads::Get().IsReady(myVideoId);
}

void AdManager::ShowRewardedVideo(int) {
  platform::Ads::Get().Show(myVideoId, [](platform::VideoResult result) {
    if (result == platform::VideoResult::Finished && GameManager::Instance)
      GameManager::Instance->AdBonus();
  });
}

void AdManager::VisitFields(engine::FieldVisitor& v) const {
  v("videoReady", VideoIsReady());
}
