// The games service's note of an unlocked achievement: a card that slides down from the top of
// the screen with the achievement's badge and title, stays a moment and slides back up; the next
// one follows. It lies on a passive canvas of the overlay, above every scene: drawn whatever the
// game shows, it takes no press and no Escape, and keeps nothing of the game waiting.

#include <deque>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "scenes/art.h"
#include "scenes/service_screens.h"
#include "services/games_catalogue.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Text;
namespace pal = art::palette;

constexpr const char* kCanvasName = "achievementToasts";

class AchievementToasts : public engine::Component {
 public:
  std::string_view TypeName() const override { return "AchievementToasts"; }
  GameObject* toast = nullptr;
  Text* title = nullptr;

  // Seconds: in, held, out. Long enough to read a title, short enough not to stand in the way.
  static constexpr float kIn = 0.3f, kHold = 2.6f, kOut = 0.3f;
  // Its centre, shown and tucked away above the top edge of the screen.
  static constexpr float kShownY = 806, kAwayY = 1080;

  void Queue(const std::string& id) { waiting_.push_back(id); }

  void Update() override {
    if (!toast->activeSelf()) {
      if (waiting_.empty()) return;
      const games_catalogue::Item* item = games_catalogue::Find(waiting_.front());
      title->SetText(item ? item->title : waiting_.front());
      waiting_.pop_front();
      age_ = 0;
      toast->SetActive(true);
    } else {
      age_ += engine::Time::deltaTime();
    }
    if (age_ >= kIn + kHold + kOut) {
      toast->SetActive(false);
      return;
    }
    float shown = 1;
    if (age_ < kIn) shown = age_ / kIn;
    if (age_ > kIn + kHold) shown = 1 - (age_ - kIn - kHold) / kOut;
    // Eased, so that it settles rather than stops.
    const float eased = 1 - (1 - shown) * (1 - shown);
    toast->transform.localPosition.y = kAwayY + (kShownY - kAwayY) * eased;
  }

 private:
  std::deque<std::string> waiting_;
  float age_ = 0;
};

AchievementToasts& Toasts() {
  engine::Scene& s = engine::Overlay::scene();
  if (GameObject* canvas = s.Find(kCanvasName))
    if (auto* toasts = canvas->GetComponent<AchievementToasts>()) return *toasts;
  GameObject* canvas = s.CreateObject(kCanvasName);
  canvas->AddComponent<engine::Canvas>()->passive = true;
  canvas->transform.size = {engine::kReferenceWidth, engine::kReferenceHeight};
  auto* toasts = canvas->AddComponent<AchievementToasts>();

  GameObject* toast =
      art::Node(s, canvas, "achievementToast", {0, AchievementToasts::kAwayY}, {880, 160}, false);
  art::Rounded(s, toast, "achievementToast/shadow", {0, -12}, {884, 164}, 44, pal::kShadow);
  art::Rounded(s, toast, "achievementToast/rim", {0, 0}, {880, 160}, 42, pal::kGoldDeep,
               pal::kGold);
  art::Rounded(s, toast, "achievementToast/face", {0, 0}, {868, 148}, 36, pal::kPanel,
               pal::kPanelTop);
  art::Shape(s, toast, "achievementToast/badge", engine::Image::Shape::Ellipse, {-346, 0},
             {112, 112}, pal::kGoldDeep)
      ->gradientTop = pal::kGold;
  art::Shape(s, toast, "achievementToast/star", engine::Image::Shape::Star, {-346, 3}, {76, 76},
             pal::kGoldLight);
  art::Label(s, toast, "achievementToast/caption", "Achievement unlocked", {-270 + 300, 30},
             {600, 46}, 32, pal::kMuted, Text::Align::Left);
  Text* title = art::Label(s, toast, "achievementToast/title", "", {-270 + 300, -22}, {600, 64}, 48,
                           pal::kCream, Text::Align::Left);
  title->fitWidth = true;
  toasts->toast = toast;
  toasts->title = title;
  return *toasts;
}

}  // namespace

void OverlayServiceScreens::ShowUnlocked(const std::string& achievementId) {
  Toasts().Queue(achievementId);
}

}  // namespace scenes
