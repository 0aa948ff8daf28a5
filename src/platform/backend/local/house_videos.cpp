#include "platform/backend/local/house_videos.h"

#include <utility>

#include "platform/engine/component.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "platform/service_faults.h"

namespace backend::local {

// Drives the client from the overlay, whose objects step every frame and survive scene loads.
class HouseVideoClock : public engine::Component {
 public:
  explicit HouseVideoClock(HouseVideos* owner) : owner_(owner) {}
  ~HouseVideoClock() override {
    if (owner_) owner_->OverlayGone();
  }
  std::string_view TypeName() const override { return "HouseVideoClock"; }
  void Update() override {
    if (owner_) owner_->Tick(engine::Time::deltaTime());
  }
  void Detach() { owner_ = nullptr; }

 private:
  HouseVideos* owner_;
};

using platform::ShowResult;

HouseVideos::HouseVideos(platform::HouseSpotMaker spotMaker) : spotMaker_(std::move(spotMaker)) {
  platform::ServiceFaults::Declare(kFailKind);
}

void HouseVideos::FailNextShow() {
  platform::ServiceFaults::Arm(kFailKind);
}

HouseVideos::~HouseVideos() {
  if (clock_) {
    clock_->Detach();
    // The objects belong to the overlay; without their client they must not stay up.
    clock_->gameObject()->SetActive(false);
    if (breakRoot_) breakRoot_->SetActive(false);
    if (showing_) engine::Overlay::HideIfIdle();
  }
}

void HouseVideos::Initialize(const std::string& gameId, bool testMode) {
  if (initialized_) return;
  if (gameId.empty()) {
    engine::Log::Write("House videos: no game id; adverts stay off");
    return;
  }
  gameId_ = gameId;
  testMode_ = testMode;
  EnsureClock();
  initialized_ = true;
  readyIn_ = 0;
}

bool HouseVideos::IsReady(const std::string&) const {
  return initialized_ && !showing_ && readyIn_ <= 0;
}

void HouseVideos::Show(const std::string& placementId) {
  if (!initialized_) return Fail(placementId, "not initialised");
  if (showing_) return Fail(placementId, "an advert is already showing");
  if (readyIn_ > 0) return Fail(placementId, "no advert is ready");
  // From here on it counts as a show: the next one is a moment away, whether this one plays.
  placement_ = placementId;
  readyIn_ = kReadyAgainSeconds;
  readyNotice_ = true;
  if (platform::ServiceFaults::Take(kFailKind)) {
    return Fail(placementId, "the spot cannot play");
  }
  if (!EnsureSpot()) return Fail(placementId, "no spot to play");

  showing_ = true;
  played_ = 0;
  length_ = testMode_ ? kTestSpotSeconds : kSpotSeconds;
  spot_->Pose(0, length_);
  breakRoot_->SetActive(true);
  engine::Overlay::Show(true);
  listeners_.PostStarted(placementId);
}

void HouseVideos::Close() {
  if (showing_) End(ShowResult::Skipped);
}

void HouseVideos::Tick(float dt) {
  if (showing_) {
    // Escape (Android's back) leaves the break as its close button does, unless a screen lies
    // over the break: that one is closed first.
    if (engine::Overlay::TopScreenCanvas() == breakRoot_ && engine::Input::TakeBackDown())
      return End(ShowResult::Skipped);
    played_ += dt;
    if (played_ >= length_) return End(ShowResult::Finished);
    spot_->Pose(played_, length_);
    return;
  }
  if (readyIn_ > 0) {
    readyIn_ -= dt;
    if (readyIn_ > 0) return;
    readyIn_ = 0;
  }
  if (readyNotice_) {
    readyNotice_ = false;
    listeners_.PostReady(placement_);
  }
}

void HouseVideos::End(ShowResult result) {
  showing_ = false;
  breakRoot_->SetActive(false);
  engine::Overlay::HideIfIdle();
  listeners_.PostFinished(placement_, result);
}

// The reason goes with the error notice only: what the log says of a failed video is the
// game's business.
void HouseVideos::Fail(const std::string& placementId, const std::string& why) {
  listeners_.PostError(why);
  listeners_.PostFinished(placementId, ShowResult::Failed);
}

void HouseVideos::OverlayGone() {
  clock_ = nullptr;
  breakRoot_ = nullptr;
  spot_.reset();
  initialized_ = false;
  showing_ = false;
  readyIn_ = 0;
  readyNotice_ = false;
  spotBroken_ = false;
}

void HouseVideos::EnsureClock() {
  if (clock_) return;
  engine::Scene& overlay = engine::Overlay::scene();
  clock_ = overlay.CreateObject("houseVideos")->AddComponent<HouseVideoClock>(this);
}

bool HouseVideos::EnsureSpot() {
  if (spot_) return true;
  if (spotBroken_ || !spotMaker_ || !clock_) return false;
  std::unique_ptr<platform::HouseSpot> spot = spotMaker_();
  if (!spot) return false;
  engine::Scene& overlay = *clock_->gameObject()->scene();
  engine::GameObject* root = breakRoot_;
  if (!root) {
    root = overlay.CreateObject("videoBreak", nullptr, false);
    root->AddComponent<engine::Canvas>();
    root->transform.size = {engine::kReferenceWidth, engine::kReferenceHeight};
    breakRoot_ = root;
  }
  if (!spot->Build(overlay, root, [this] { Close(); })) {
    spotBroken_ = true;
    return false;
  }
  spot_ = std::move(spot);
  return true;
}

}  // namespace backend::local
