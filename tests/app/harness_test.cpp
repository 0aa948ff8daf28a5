// The harness and the script driver's steps, on a small scene of their own: what a click, a tap
// and a slide do frame by frame, and what they refuse.
#include "support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/engine/clock.h"
#include "platform/engine/input.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"

namespace {

using pinpick::test::Harness;

// The state test spells this number out as "scene":7, so the two have to change together.
constexpr int kProbeScene = 7;

// Presses are polled in Update, while clicks and changes come from the callbacks BuildProbe wires
// up. The order in VisitFields is the key order that the state test compares as text.
class Counter : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Counter"; }
  void VisitFields(engine::FieldVisitor& v) const override {
    v("downs", downs)("clicks", clicks)("clickFrame", clickFrame)("changes", changes);
  }
  void Update() override {
    if (engine::Input::GetPointerDown()) ++downs;
  }
  int downs = 0;
  int clicks = 0;
  int clickFrame = 0;
  int changes = 0;
};

// BuildProbe points this at the counter of the scene it builds, so after a Reload the tests read
// the new scene's counts. It does not own the component.
Counter* g_counter = nullptr;

// A panel that fades in from its fourth frame on, as the scene's panels do, and a curtain over
// another button that goes after six frames, as the scene's fade does.
class FadeIn : public engine::Component {
 public:
  std::string_view TypeName() const override { return "FadeIn"; }
  // Alpha stays 0 for three updates, then runs 0.25, 0.5, 0.75 and reaches 1 in the seventh, the
  // same update that first switches the curtain off.
  void Update() override {
    if (++frames_ > 3) group->alpha = std::min(1.0f, group->alpha + 0.25f);
    if (frames_ > 6) curtain->SetActive(false);
  }
  engine::CanvasGroup* group = nullptr;
  engine::GameObject* curtain = nullptr;

 private:
  int frames_ = 0;
};

// At 120 by 120, widgets 300 apart leave gaps between them, so one covers another only where both
// are given the same spot.
engine::GameObject* Widget(engine::Scene& s, engine::GameObject* canvas, const char* name,
                           engine::Vec2 at, bool active = true) {
  auto* o = s.CreateObject(name, canvas, active);
  o->transform.localPosition = {at.x, at.y, 0};
  o->transform.size = {120, 120};
  return o;
}

// The frame is noted inside the callback, which lets a test tell a click on release from one on
// press.
engine::Button* AddButton(engine::GameObject* o) {
  auto* b = o->AddComponent<engine::Button>();
  b->onClick = [] {
    ++g_counter->clicks;
    g_counter->clickFrame = static_cast<int>(engine::Time::frameCount());
  };
  return b;
}

// The order of creation matters: Cover and Curtain come after the buttons at their spots, so they
// lie on top and catch the pointer.
void BuildProbe(engine::Scene& s) {
  auto* canvas = s.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  canvas->transform.size = {engine::kReferenceWidth, engine::kReferenceHeight};
  g_counter = canvas->AddComponent<Counter>();
  AddButton(Widget(s, canvas, "Go", {300, 0}));
  AddButton(Widget(s, canvas, "Off", {300, 300}, false));
  AddButton(Widget(s, canvas, "Locked", {300, -300}))->interactable = false;
  Widget(s, canvas, "Plain", {-300, 300});
  AddButton(Widget(s, canvas, "Covered", {-300, 0}));
  Widget(s, canvas, "Cover", {-300, 0})->AddComponent<engine::Image>();
  auto* panel = Widget(s, canvas, "Panel", {0, 300});
  auto* fade = panel->AddComponent<FadeIn>();
  fade->group = panel->AddComponent<engine::CanvasGroup>();
  fade->group->alpha = 0;
  AddButton(Widget(s, panel, "Late", {0, 0}));
  AddButton(Widget(s, canvas, "Behind", {-300, -300}));
  fade->curtain = Widget(s, canvas, "Curtain", {-300, -300});
  fade->curtain->AddComponent<engine::Image>();
  // Nothing raises this alpha, so Hidden below it stays out of reach however long a click waits.
  auto* ghost = Widget(s, canvas, "Ghost", {0, 600});
  ghost->AddComponent<engine::CanvasGroup>()->alpha = 0;
  AddButton(Widget(s, ghost, "Hidden", {0, 0}));
  auto* level = Widget(s, canvas, "Level", {0, -600});
  level->transform.size = {400, 40};
  auto* slider = level->AddComponent<engine::Slider>();
  // Whole steps up to 9, the upper end that the refusal of 9.5 quotes.
  slider->maxValue = 9;
  slider->wholeNumbers = true;
  slider->onValueChanged = [](float) { ++g_counter->changes; };
}

// Registers the scene before a Harness is built from these options, since they name it only by its
// number.
Harness::Options Probe() {
  engine::SceneManager::Register(kProbeScene, BuildProbe);
  Harness::Options o;
  o.scene = kProbeScene;
  return o;
}

TEST(HarnessTest, ClickFiresOnReleaseInTheSecondFrame) {
  Harness h(Probe());
  const auto before = engine::Time::frameCount();
  ASSERT_TRUE(h.Click("Go"));
  EXPECT_EQ(g_counter->clicks, 1);
  // The press takes frame before + 1 and the release before + 2, and Click returns with no further
  // frame run.
  EXPECT_EQ(g_counter->clickFrame, static_cast<int>(before + 2));
  EXPECT_EQ(engine::Time::frameCount(), before + 2);
  EXPECT_FALSE(engine::Input::GetPointer());
}

TEST(HarnessTest, ClickRefusesWhatAPlayerCouldNotClick) {
  Harness h(Probe());
  const std::pair<const char*, const char*> cases[] = {
      {"Missing", "no object named 'Missing'"},
      {"Off", "'Off' is not active"},
      {"Plain", "'Plain' has no button"},
      {"Locked", "'Locked' is not interactable"},
      {"Covered", "'Covered' stayed covered by 'Cover' for 600 frames"},
  };
  for (auto [name, reason] : cases) {
    // rfind(reason, 0) gives 0 only when the answer starts with the reason. The TryClick in the
    // message runs only if the check fails.
    EXPECT_EQ(h.TryClick(name).rfind(reason, 0), 0u) << name << ": " << h.TryClick(name);
    EXPECT_FALSE(engine::Input::GetPointer()) << name << " left the pointer down";
  }
  EXPECT_EQ(g_counter->clicks, 0);
}

TEST(HarnessTest, ClickWaitsForAFadeAsAPlayerWould) {
  for (const char* name : {"Late", "Behind"}) {
    // Each name gets a new scene: fade and curtain count frames from its start, and the check for
    // exactly one click needs a fresh counter.
    Harness h(Probe());
    const auto before = engine::Time::frameCount();
    ASSERT_TRUE(h.Click(name));
    EXPECT_EQ(g_counter->clicks, 1) << name;
    EXPECT_GT(engine::Time::frameCount(), before + 2) << name;
  }
  Harness h(Probe());
  EXPECT_EQ(h.TryClick("Hidden"), "'Hidden' stayed faded out or out of reach for 600 frames");
  EXPECT_EQ(g_counter->clicks, 0);
}

TEST(HarnessTest, TapsInARowAreEachANewPressThatClicksNothing) {
  Harness h(Probe());
  h.Tap();
  h.Tap();
  h.Tap();
  // No frames are asked for between the taps, so a pointer still down from the tap before would
  // give no new press and leave the count below 3.
  EXPECT_EQ(g_counter->downs, 3);
  EXPECT_EQ(g_counter->clicks, 0);
}

TEST(HarnessTest, SlideMovesTheValueAsADragAndChecksTheRange) {
  Harness h(Probe());
  auto* slider = h.Find("Level")->GetComponent<engine::Slider>();
  for (float v : {7.0f, 0.0f, 9.0f}) {
    ASSERT_TRUE(h.Slide("Level", v));
    EXPECT_EQ(slider->value(), v);
  }
  // One change for each slide, not one for each whole step passed on the way from 7 to 0.
  EXPECT_EQ(g_counter->changes, 3);
  EXPECT_EQ(h.session().Slide("Level", 9.5f).error, "'Level': 9.5 is outside [0, 9]");
  EXPECT_EQ(h.session().Slide("Go", 1).error, "'Go' has no slider");
  EXPECT_EQ(slider->value(), 9.0f);
}

TEST(HarnessTest, StateIsTheSceneThenTheComponentsFields) {
  Harness h(Probe());
  h.Tap();
  EXPECT_EQ(h.State("Counter").dump(),
            R"({"scene":7,"downs":1,"clicks":0,"clickFrame":0,"changes":0})");
  // This scene has no GameManager, so gm() is null and a step that needs one has to answer with an
  // error.
  EXPECT_EQ(h.gm(), nullptr);
  EXPECT_EQ(h.session().UntilInside(5).error, "no GameManager in the scene");
}

TEST(HarnessTest, ClockFollowsGameTimeAndCarriesOverARestart) {
  auto options = Probe();
  options.dt = 0.25f;
  Harness h(options);
  EXPECT_EQ(h.now(), pinpick::kDefaultScriptNow);
  EXPECT_EQ(engine::Clock::NowTicks(), h.now());
  // Four frames of 0.25 s make exactly one second. A float holds 0.25 without rounding, so the
  // ticks can be compared for equality.
  h.Frames(4);
  const std::uint64_t one_second = pinpick::kDefaultScriptNow + engine::Clock::kTicksPerSecond;
  EXPECT_EQ(h.now(), one_second);
  EXPECT_EQ(engine::Clock::NowTicks(), one_second);

  h.Tap();
  h.Reload();
  EXPECT_EQ(h.scene(), kProbeScene);
  EXPECT_EQ(g_counter->downs, 0);  // built afresh
  // Tap and Reload together cost one frame, a quarter of a second, and the reload does not put the
  // clock back to its start.
  EXPECT_EQ(h.now(), one_second + engine::Clock::kTicksPerSecond / 4);

  h.AdvanceClock(3600);
  EXPECT_EQ(engine::Clock::NowTicks(), one_second + engine::Clock::kTicksPerSecond / 4 +
                                           3600 * engine::Clock::kTicksPerSecond);
}

TEST(HarnessTest, OwnTemporaryFolderGoesWithIt) {
  std::string dir;
  {
    Harness h(Probe());
    // Kept outside the block, because the Harness is gone by the time the path is checked again.
    dir = h.dataDir();
    EXPECT_TRUE(std::filesystem::is_directory(dir));
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
