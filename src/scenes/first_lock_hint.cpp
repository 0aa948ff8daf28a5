// The first-lock hint: a hand and one line under the dial that tell a new player how to play.
// It shows while the needle turns on the first lock of a new game (no pin ever picked) until the
// first hit, and again after three misses in a row, on the first five locks entered only. The
// save's statistics say which lock this is: locks entered (stat_chestsTotal, counted as the lock
// is entered), pins picked and hearts lost by misses.

#include <algorithm>

#include "core/game_manager.h"
#include "platform/engine/object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "scenes/art.h"
#include "scenes/game_scene_parts.h"

namespace scenes {
namespace {

using engine::GameObject;
namespace pal = art::palette;

constexpr float kHandY = 6;  // the hand's rest, in the hint's units

class FirstLockHint : public engine::Component {
 public:
  std::string_view TypeName() const override { return "FirstLockHint"; }
  GameManager* gm = nullptr;
  GameObject* hint = nullptr;
  engine::CanvasGroup* group = nullptr;
  GameObject* hand = nullptr;
  GameObject* ripple = nullptr;

  // The hint is for the first locks a player enters, and comes back after this many misses in a
  // row there.
  static constexpr int kHintedLocks = 5;
  static constexpr int kMissesInARow = 3;

  void Start() override {
    pins_ = gm->stat_klickedPins;
    misses_ = gm->stat_lostHearts;
    hint->SetActive(false);
    group->alpha = 0;
  }

  void Update() override {
    // A hit ends a run of misses; only misses cost hearts in stat_lostHearts (a time-out not).
    if (gm->stat_klickedPins != pins_) {
      pins_ = gm->stat_klickedPins;
      inARow_ = 0;
    }
    if (gm->stat_lostHearts != misses_) {
      inARow_ += gm->stat_lostHearts - misses_;
      misses_ = gm->stat_lostHearts;
    }
    const bool early = gm->stat_chestsTotal <= kHintedLocks;
    const bool wanted =
        gm->playing() && early && (gm->stat_klickedPins == 0 || inARow_ >= kMissesInARow);
    Fade(wanted);
    if (hint->activeSelf()) Tap();
  }

 private:
  void Fade(bool wanted) {
    constexpr float kFadeSeconds = 0.25f;
    const float step = engine::Time::deltaTime() / kFadeSeconds;
    group->alpha = std::clamp(group->alpha + (wanted ? step : -step), 0.0f, 1.0f);
    // Shown the frame it is wanted, so that a test (and a player) sees it at once.
    const bool shown = wanted || group->alpha > 0;
    if (hint->activeSelf() != shown) hint->SetActive(shown);
  }

  // The hand presses while the needle is in the zone: it taps when the player should.
  void Tap() {
    const bool inside = gm->NeedleInsideFirstZone();
    const float target = inside ? 1.0f : 0.0f;
    press_ += (target - press_) * std::min(1.0f, engine::Time::deltaTime() * 18);
    hand->transform.localPosition.y = kHandY - 16 * press_;
    hand->transform.localScale = {1 - 0.06f * press_, 1 - 0.06f * press_};
    if (inside && !wasInside_) rippleAge_ = 0;
    wasInside_ = inside;
    rippleAge_ += engine::Time::deltaTime();
    const float t = std::min(rippleAge_ / kRippleSeconds, 1.0f);
    ripple->SetActive(t < 1);
    ripple->transform.localScale = {0.4f + 0.9f * t, 0.4f + 0.9f * t};
    if (auto* ring = ripple->GetComponent<engine::Image>()) ring->color.a = 0.7f * (1 - t);
  }

  static constexpr float kRippleSeconds = 0.45f;
  int pins_ = 0, misses_ = 0, inARow_ = 0;
  float press_ = 0, rippleAge_ = kRippleSeconds;
  bool wasInside_ = false;
};

}  // namespace

void BuildFirstLockHint(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  // Where START stood: the needle is turning by the time the hint shows, so the button is gone.
  GameObject* hint = art::Node(s, p.lockUi, "firstLockHint", {0, -716}, {940, 150});
  engine::CanvasGroup* group = art::Group(hint, 0);
  art::Rounded(s, hint, "firstLockHint/bg", {0, 0}, {940, 150}, 75, {0.05f, 0.04f, 0.11f, 0.88f});
  GameObject* ripple = art::Shape(s, hint, "firstLockHint/ripple", engine::Image::Shape::Ring,
                                  {-373, 68}, {90, 90}, pal::kGold)
                           ->gameObject();
  ripple->GetComponent<engine::Image>()->ringThickness = 0.16f;
  ripple->SetActive(false);
  GameObject* hand = art::HandIcon(s, hint, "firstLockHint/hand", {-360, kHandY}, 130);
  art::Label(s, hint, "firstLockHint/line", "Tap when the needle is in the zone", {70, 2},
             {720, 130}, 44, pal::kCream);
  auto* watch = p.canvas->AddComponent<FirstLockHint>();
  watch->gm = p.gm;
  watch->hint = hint;
  watch->group = group;
  watch->hand = hand;
  watch->ripple = ripple;
}

}  // namespace scenes
