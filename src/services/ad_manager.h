#pragma once
// Rewarded videos: the advert component of the game scene. It starts the advertising client,
// answers whether a video is ready, shows one, and turns a video watched to the end into the
// bonus that GameManager asked for.

#include <string>

#include "platform/ads.h"
#include "platform/engine/component.h"

class AdManager : public engine::Component, public platform::AdsListener {
 public:
  ~AdManager() override;
  std::string_view TypeName() const override { return "AdManager"; }
  void VisitFields(engine::FieldVisitor& v) const override;
  void Start() override;

  bool VideoIsReady() const;
  void ShowRewardedVideo();

  void OnAdFinished(const std::string& placementId, platform::ShowResult result) override;
  // The client's other notices change nothing.
  void OnAdReady(const std::string&) override {}
  void OnAdError(const std::string&) override {}
  void OnAdStarted(const std::string&) override {}

  // The advertising service's identifier of this game.
  std::string gameId = "4719253";
  std::string myVideoId = "rewardedVideo";
  // Test adverts only; the scene turns it off for the window.
  bool testMode = true;

 private:
  platform::Ads& client() const;
  platform::Ads* client_ = nullptr;  // the client it listens to, from Start on
  bool showing_ = false;             // a show was asked for and its notice has not come yet
};
