/*
 * Links the scene to the shared advertising client: Start registers this component as a listener,
 * ShowRewardedVideo asks for a video, and OnAdFinished pays the bonus through GameManager only for
 * a finished one.
 */
#include "services/ad_manager.h"

#include "core/game_manager.h"
#include "platform/engine/log.h"

AdManager::~AdManager() {
  // The client outlives the scene: it must not call into a component that is gone.
  if (client_) client_->RemoveListener(this);
}

void AdManager::Start() {
  client_ = &platform::Ads::Get();
  // Registered before Initialize, so that no notice raised during it is missed.
  client_->AddListener(this);
  client_->Initialize(gameId, testMode);
}

platform::Ads& AdManager::client() const {
  return client_ ? *client_ : platform::Ads::Get();
}

bool AdManager::VideoIsReady() const {
  return client().IsReady(myVideoId);
}

void AdManager::ShowRewardedVideo() {
  // Set before Show, so that a result arriving inside the call is not overwritten.
  showing_ = true;
  client().Show(myVideoId);
}

void AdManager::OnAdFinished(const std::string&, platform::ShowResult result) {
  showing_ = false;
  switch (result) {
    case platform::ShowResult::Failed:
      engine::Log::Write("The ad did not finish due to an error.");
      break;
    case platform::ShowResult::Skipped:
      break;
    case platform::ShowResult::Finished:
      if (GameManager::Instance) GameManager::Instance->AdBonus();
      break;
  }
}

void AdManager::VisitFields(engine::FieldVisitor& v) const {
  v("gameId", gameId)("myVideoId", myVideoId)("testMode", testMode)("videoReady", VideoIsReady())(
      "showing", showing_);
}
