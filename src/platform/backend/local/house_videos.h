#pragma once
// The house videos: the local advertising backend, for a build without an advertising SDK.
// Its adverts are the game's own spots, played by the program on the overlay: no network, no
// account, nothing downloaded. It keeps the rules of a rewarded placement: ready once
// initialised and again a moment after each show, a close button that skips the reward,
// a completion notice for every show.

#include <memory>
#include <string>

#include "platform/ads.h"
#include "platform/house_spot.h"

namespace engine {
class GameObject;
}  // namespace engine

namespace backend::local {

class HouseVideoClock;

class HouseVideos : public platform::Ads {
 public:
  // A spot runs 15 s, as a short rewarded video does; test adverts are shorter, so that
  // scripts and tests get through them quickly.
  static constexpr float kSpotSeconds = 15.0f;
  static constexpr float kTestSpotSeconds = 5.0f;
  // After a show the next advert is ready again after this much game time.
  static constexpr float kReadyAgainSeconds = 1.0f;

  // The kind of request that scripts and tests make fail (platform::ServiceFaults): a show.
  static constexpr const char* kFailKind = "ad";

  // `spotMaker` makes the spot every break plays (the game's own); without one, every show fails.
  explicit HouseVideos(platform::HouseSpotMaker spotMaker);
  ~HouseVideos() override;
  HouseVideos(const HouseVideos&) = delete;
  HouseVideos& operator=(const HouseVideos&) = delete;

  void AddListener(platform::AdsListener* listener) override { listeners_.Add(listener); }
  void RemoveListener(platform::AdsListener* listener) override { listeners_.Remove(listener); }
  void Initialize(const std::string& gameId, bool testMode) override;
  bool IsReady(const std::string& placementId) const override;
  void Show(const std::string& placementId) override;

  // The next show cannot play: it fails. The same as arming kFailKind in platform::ServiceFaults:
  // each call arms one more failure, and a script's start disarms them all.
  void FailNextShow();
  bool showing() const { return showing_; }
  // Ends the break in progress as skipped (its close button, the Escape key).
  void Close();

 private:
  friend class HouseVideoClock;
  // Every frame, from the clock on the overlay: the break plays on the game's frame time, so it
  // stands still whenever the game's time does.
  void Tick(float dt);
  // The overlay was dropped (a restart): its objects went with it, and so did this run's client.
  void OverlayGone();
  void EnsureClock();
  bool EnsureSpot();
  void Fail(const std::string& placementId, const std::string& why);
  void End(platform::ShowResult result);

  platform::HouseSpotMaker spotMaker_;
  platform::AdsListeners listeners_;
  std::string gameId_;
  bool initialized_ = false;
  bool testMode_ = true;
  bool showing_ = false;
  std::string placement_;  // of the break in progress, or of the last one
  float played_ = 0;
  float length_ = 0;
  float readyIn_ = 0;  // game time until ready again after a show
  bool readyNotice_ = false;
  bool spotBroken_ = false;  // its building failed: it is not tried again on the same overlay

  HouseVideoClock* clock_ = nullptr;         // on the overlay; null until initialised
  engine::GameObject* breakRoot_ = nullptr;  // the spot's canvas, shown during a break
  std::unique_ptr<platform::HouseSpot> spot_;
};

}  // namespace backend::local
