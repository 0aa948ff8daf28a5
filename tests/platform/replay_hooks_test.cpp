// What a run record and its replay take from the engine: frame times in whole ticks that keep
// pace with the clock, a random stream that can be read and set again, a replay's presses where a
// click lands in the frame, an end-of-frame look, a driver that steps the game itself, and a scene
// set aside while another runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/completions.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"

using namespace engine;

namespace {

std::vector<std::string>* g_seen = nullptr;

struct Looker : Component {
  void Update() override {
    if (g_seen) g_seen->push_back(Input::GetPointerDown() ? "update(down)" : "update");
  }
};

class ReplayHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Runner::Reset();
    Log::SetEcho(false);
    g_seen = &seen;
  }
  void TearDown() override {
    g_seen = nullptr;
    Runner::Reset();
    SceneManager::ClearRegistry();
    Time::SetQuantum(0);
  }
  std::vector<std::string> seen;
};

TEST_F(ReplayHooksTest, AQuantumMakesEveryFrameWholeTicksThatKeepPaceWithTheClock) {
  // Headless: the frame time is the quantum, exactly the float it was.
  Time::SetQuantum(1.0f / 60);
  Time::BeginFrame(1.0f / 60);
  EXPECT_EQ(Time::frameTicks(), 1u);
  EXPECT_EQ(Time::deltaTime(), 1.0f / 60);

  // A window: frames of 17 ms rounded to quarter-sixtieths; the game's time stays within half a
  // tick of the clock's.
  Time::Reset();
  const float q = 1.0f / 240;
  Time::SetQuantum(q);
  double clock = 0;
  for (int i = 0; i < 1000; ++i) {
    Time::BeginFrame(0.017f);
    clock += static_cast<double>(0.017f);
    EXPECT_EQ(Time::deltaTime(), static_cast<float>(Time::frameTicks()) * q);
    EXPECT_NEAR(Time::time(), clock, q / 2 + 1e-6) << "frame " << i;
  }
  // A stall takes the cap, 80 ticks, and is not made up for afterwards.
  Time::BeginFrame(5.0f);
  EXPECT_EQ(Time::frameTicks(), Time::MaxTicks(q));
  EXPECT_EQ(Time::MaxTicks(q), 80u);
  EXPECT_EQ(Time::deltaTime(), Time::kMaxDeltaTime);
  Time::BeginFrame(0.017f);
  EXPECT_EQ(Time::frameTicks(), 4u);
  // Without a quantum the measured time stands, capped.
  Time::SetQuantum(0);
  Time::BeginFrame(0.0123f);
  EXPECT_EQ(Time::deltaTime(), 0.0123f);
  EXPECT_EQ(Time::frameTicks(), 0u);
}

TEST_F(ReplayHooksTest, TheRandomStreamSetAgainDrawsTheSameNumbers) {
  Random::Seed(99);
  Random::Range(0, 10);
  const Random::State at = Random::GetState();
  std::vector<int> first;
  for (int i = 0; i < 20; ++i) first.push_back(Random::Range(0, 1000));
  EXPECT_NE(Random::GetState(), at);
  Random::SetState(at);
  std::vector<int> again;
  for (int i = 0; i < 20; ++i) again.push_back(Random::Range(0, 1000));
  EXPECT_EQ(first, again);
  // Reading draws nothing.
  const Random::State now = Random::GetState();
  EXPECT_EQ(Random::GetState(), now);
}

TEST_F(ReplayHooksTest, AReplaysPressRunsWhereAClickDoesAndTheFrameEndsWithALook) {
  SceneManager::Register(1, [](Scene& s) {
    auto* button = s.CreateObject("button")->AddComponent<Button>();
    button->onClick = [] {
      if (g_seen) g_seen->push_back("click");
    };
    s.CreateObject("looker")->AddComponent<Looker>();
  });
  SceneManager::LoadNow(1);
  const auto id = Runner::AddFrameObserver([this] { seen.push_back("end"); });
  Runner::Frame(1 / 60.f);
  seen.clear();
  // Posted between frames: run in the next one, after the UI's events and before the updates,
  // with the frame's pointer as it stands.
  Runner::PostUiEvent([this] {
    seen.push_back(std::string("posted dt=") + (Time::deltaTime() == 0.02f ? "new" : "old"));
  });
  Input::FeedTapOnly();
  Runner::Frame(0.02f);
  EXPECT_EQ(seen, (std::vector<std::string>{"posted dt=new", "update(down)", "end"}));
  seen.clear();
  Runner::RemoveFrameObserver(id);
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(seen, (std::vector<std::string>{"update"}));
}

TEST_F(ReplayHooksTest, ADriverStepsTheGameAtItsOwnPaceUntilItGivesTheFrameBack) {
  SceneManager::Register(1, [](Scene& s) { s.CreateObject("looker")->AddComponent<Looker>(); });
  SceneManager::LoadNow(1);
  int calls = 0;
  Runner::SetDriver([&calls](float measured) {
    ++calls;
    // Two frames of the game for one of the window's.
    Runner::RunFrame(measured / 2);
    Runner::RunFrame(measured / 2);
    if (calls == 2) Runner::SetDriver(nullptr);
  });
  EXPECT_TRUE(Runner::driven());
  Runner::Frame(0.02f);
  Runner::Frame(0.02f);
  EXPECT_FALSE(Runner::driven());
  Runner::Frame(0.02f);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(seen.size(), 5u);
}

TEST_F(ReplayHooksTest, ASceneSetAsideComesBackAsItStood) {
  SceneManager::Register(1, [](Scene& s) { s.CreateObject("first")->AddComponent<Looker>(); });
  SceneManager::Register(2, [](Scene& s) { s.CreateObject("second"); });
  Scene* first = SceneManager::LoadNow(1);
  Runner::Frame(1 / 60.f);
  ASSERT_TRUE(SceneManager::Suspend());
  EXPECT_FALSE(SceneManager::Suspend());  // one at a time
  EXPECT_EQ(SceneManager::suspended(), first);
  SceneManager::LoadNow(2);
  seen.clear();
  Runner::Frame(1 / 60.f);
  EXPECT_TRUE(seen.empty());  // the scene set aside waits
  ASSERT_NE(SceneManager::active()->Find("second"), nullptr);
  SceneManager::Resume();
  EXPECT_EQ(SceneManager::active(), first);
  EXPECT_EQ(SceneManager::suspended(), nullptr);
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(seen, (std::vector<std::string>{"update"}));
}

}  // namespace
