// What the game relies on from the engine layer, frame by frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/animator.h"
#include "platform/engine/application.h"
#include "platform/engine/clock.h"
#include "platform/engine/completions.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/overlay.h"
#include "platform/engine/random.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/task.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"

using namespace engine;

namespace {
// Points at the running fixture's `calls` only between SetUp and the start of TearDown and is null
// otherwise, so a component that outlives a test body has nowhere to write.
std::vector<std::string>* g_calls = nullptr;

// Turns each engine callback into a "tag.Callback" string, so a test can check the order across
// many components by comparing one list.
struct Recorder : Component {
  std::string tag;
  explicit Recorder(std::string t) : tag(std::move(t)) {}
  // The null check matters during TearDown, which clears the pointer before it resets the engine;
  // a callback run by that reset is then dropped.
  void Say(const char* what) {
    if (g_calls) g_calls->push_back(tag + "." + what);
  }
  void Awake() override { Say("Awake"); }
  void OnEnable() override { Say("OnEnable"); }
  void Start() override { Say("Start"); }
  void Update() override { Say("Update"); }
  void OnDisable() override { Say("OnDisable"); }
};

class EngineTest : public ::testing::Test {
 protected:
  // The engine keeps its state in statics, so it is reset before recording starts; whatever the
  // reset itself triggers is not in `calls`.
  void SetUp() override {
    Runner::Reset();
    Log::SetEcho(false);
    g_calls = &calls;
  }
  // The order counts: recording stops first, then the engine is reset. The registry is emptied
  // because registered builders often capture the test body's locals by reference, and those are
  // gone by now. Hooks set elsewhere, such as a text preparer or a browser opener, are put back by
  // the tests that set them.
  void TearDown() override {
    g_calls = nullptr;
    Runner::Reset();
    SceneManager::ClearRegistry();
  }
  std::vector<std::string> calls;
};

// Keeps the entries that end in `suffix`, in their order: ".Awake" picks "a1.Awake" out of
// {"a1.Awake", "a1.Start"}. The size test comes first because the unsigned subtraction would wrap
// on an entry shorter than the suffix. A whole entry such as "overlay.Update" works as a suffix
// too.
std::vector<std::string> Only(const std::vector<std::string>& all, const std::string& suffix) {
  std::vector<std::string> out;
  for (auto& c : all)
    if (c.size() >= suffix.size() &&
        c.compare(c.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(c);
  return out;
}
}  // namespace

TEST_F(EngineTest, EveryAwakeBeforeAnyStartThenUpdatesInCreationOrder) {
  SceneManager::Register(1, [](Scene& s) {
    auto* a = s.CreateObject("a");
    a->AddComponent<Recorder>("a1");
    auto* b = s.CreateObject("b");
    b->AddComponent<Recorder>("b1");
    // Added to the first object only after b1 exists. Walking object by object would give a1, a2,
    // b1, while the expected order of creation is a1, b1, a2.
    a->AddComponent<Recorder>("a2");
  });
  SceneManager::LoadNow(1);
  Runner::Frame(1 / 60.f);
  Runner::Frame(1 / 60.f);
  // Fifteen entries: three components each get Awake, OnEnable and Start once, which makes nine,
  // and the two frames add three Updates each. A phase finishes for all three components before
  // the next one begins.
  std::vector<std::string> expected = {"a1.Awake",    "b1.Awake",    "a2.Awake",  "a1.OnEnable",
                                       "b1.OnEnable", "a2.OnEnable", "a1.Start",  "b1.Start",
                                       "a2.Start",    "a1.Update",   "b1.Update", "a2.Update",
                                       "a1.Update",   "b1.Update",   "a2.Update"};
  EXPECT_EQ(calls, expected);
}

TEST_F(EngineTest, ActiveInHierarchyFollowsParentsAndRunsEnableDisable) {
  // A scene made directly, outside SceneManager, runs no component callbacks until Activate, so
  // the whole tree can be built first.
  Scene s(1);
  auto* root = s.CreateObject("root");
  auto* mid = s.CreateObject("mid", root);
  auto* leaf = s.CreateObject("leaf", mid);
  leaf->AddComponent<Recorder>("leaf");
  auto* off = s.CreateObject("off", mid, false);
  off->AddComponent<Recorder>("off");
  // Wakes only what is active in the hierarchy. "off" was created inactive, so it gets neither
  // Awake nor OnEnable here.
  s.Activate();
  EXPECT_EQ(calls, (std::vector<std::string>{"leaf.Awake", "leaf.OnEnable"}));
  calls.clear();

  root->SetActive(false);
  EXPECT_FALSE(leaf->activeInHierarchy());
  EXPECT_TRUE(leaf->activeSelf());
  EXPECT_EQ(calls, (std::vector<std::string>{"leaf.OnDisable"}));  // "off" was never enabled
  calls.clear();

  off->SetActive(true);  // its parent chain is still inactive: nothing runs yet
  EXPECT_TRUE(calls.empty());
  // One change at the root reaches both grandchildren, with different results: leaf was awake
  // before and is only enabled again, while "off" is active in the hierarchy for the first time
  // and so gets its Awake first.
  root->SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"leaf.OnEnable", "off.Awake", "off.OnEnable"}));
}

TEST_F(EngineTest, TemplateStoredInactiveWakesAtFirstActivation) {
  Scene s(1);
  s.Activate();
  // A prefab here is a function that builds the object anew under the given parent. The last
  // argument of CreateObject makes the copy start inactive, which puts off its Awake.
  Prefab token = [](Scene& scene, GameObject* parent) {
    auto* o = scene.CreateObject("token", parent, false);
    o->AddComponent<Recorder>("token");
    return o;
  };
  GameObject* copy = s.Instantiate(token);
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_TRUE(calls.empty());
  copy->SetActive(true);
  // Off and on again shows that Awake belongs to the first activation alone; later switches give
  // only OnDisable and OnEnable.
  copy->SetActive(false);
  copy->SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"token.Awake", "token.OnEnable", "token.OnDisable",
                                             "token.OnEnable"}));
}

TEST_F(EngineTest, AnimatorTriggerWaitsForATransitionAndEventsCallTheirOperation) {
  Scene s(1);
  auto* o = s.CreateObject("panel");
  auto* anim = o->AddComponent<Animator>();
  int events = 0;
  auto idle = std::make_shared<AnimClip>();
  idle->length = 1;
  auto shown = std::make_shared<AnimClip>();
  shown->length = 0.5f;
  // Moves x from 0 at the start to 100 at 0.5 s, so the last key falls exactly on the end of the
  // clip.
  shown->tracks.push_back(AnimTrack{o, AnimProperty::PositionX, {{0, 0}, {0.5f, 100}}, false});
  // Sits at 0.5 s, the clip's very end, so the test also covers an event on the boundary: it must
  // be neither missed nor repeated while the clip rests there.
  shown->events.push_back(AnimEvent{0.5f, [&] { ++events; }});
  int s_idle = anim->AddState("Idle", idle);
  int s_shown = anim->AddState("Shown", shown);
  anim->AddParameter("Show", ParamKind::Trigger);
  anim->AddParameter("Count", ParamKind::Int);
  anim->AddParameter("Flag", ParamKind::Bool);
  anim->AddTransition({s_idle, s_shown, {{"Show", AnimCondition::Test::Trigger}}, false});
  // The way back needs Count to equal 7. Count is set to 3 below, which keeps the animator in
  // Shown until the test changes it.
  anim->AddTransition({s_shown, s_idle, {{"Count", AnimCondition::Test::Equals, 7}}, true});
  anim->SetDefaultState(s_idle);
  s.Activate();

  anim->SetInteger("Count", 3);
  anim->SetBool("Flag", true);
  EXPECT_EQ(anim->GetInteger("Count"), 3);
  EXPECT_TRUE(anim->GetBool("Flag"));

  anim->SetTrigger("Show");
  anim->ResetTrigger("Show");
  s.RunAnimators(0.1f);
  EXPECT_EQ(anim->currentStateName(), "Idle");  // a reset trigger is gone

  anim->SetTrigger("Show");
  EXPECT_TRUE(anim->IsTriggerSet("Show"));
  s.RunAnimators(0.1f);
  EXPECT_EQ(anim->currentStateName(), "Shown");
  EXPECT_FALSE(anim->IsTriggerSet("Show"));  // consumed by the transition
  // Ten steps of 0.1 s make a full second, twice the length of the clip. The event count of 1 and
  // the x of 100 then show that the clip holds its end instead of starting over.
  for (int i = 0; i < 10; ++i) s.RunAnimators(0.1f);
  EXPECT_EQ(events, 1);
  EXPECT_FLOAT_EQ(o->transform.localPosition.x, 100);

  anim->SetTrigger("Show");  // no transition from Shown tests it: it stays set
  for (int i = 0; i < 5; ++i) s.RunAnimators(0.1f);
  EXPECT_TRUE(anim->IsTriggerSet("Show"));
  // Meets the condition for going back. The trigger set earlier is still waiting, so the step
  // after the return to Idle leaves for Shown again without a new SetTrigger; one step takes one
  // transition.
  anim->SetInteger("Count", 7);
  s.RunAnimators(0.1f);
  EXPECT_EQ(anim->currentStateName(), "Idle");
  s.RunAnimators(0.1f);
  EXPECT_EQ(anim->currentStateName(), "Shown");
}

namespace {
// `tag` is taken by value because the coroutine goes on after the call that started it has
// returned, and a reference could dangle by then. `log` is a plain pointer, so the vector must
// outlive the task. With "A" and 2 it writes A0, A1 and Aend, one in each of three frames.
Task CountFrames(std::vector<std::string>* log, std::string tag, int n) {
  for (int i = 0; i < n; ++i) {
    log->push_back(tag + std::to_string(i));
    co_await NextFrame{};
  }
  log->push_back(tag + "end");
}

struct TaskStarter : Component {
  // Set by the scene's builder right after the component is added. Update uses it without a check,
  // so it must be set before the first frame.
  std::vector<std::string>* log = nullptr;
  int frame = 0;
  void Update() override {
    log->push_back("update");
    // Only the first Update starts the tasks; later ones just log, which marks where each frame
    // begins in the list.
    if (frame++ == 0) {
      StartCoroutine(CountFrames(log, "A", 2));
      StartCoroutine(CountFrames(log, "B", 1));
    }
  }
};
}  // namespace

TEST_F(EngineTest, TasksResumeOncePerFrameAfterUpdatesInStartOrder) {
  std::vector<std::string> log;
  SceneManager::Register(
      1, [&](Scene& s) { s.CreateObject("o")->AddComponent<TaskStarter>()->log = &log; });
  SceneManager::LoadNow(1);
  for (int i = 0; i < 4; ++i) Runner::Frame(1 / 60.f);
  // By frame: update, A0, B0; then update, A1, Bend; then update, Aend; then a lone update. A
  // task's first part runs in the frame that starts it, after the Update.
  std::vector<std::string> expected = {"update", "A0",     "B0",   "update", "A1",
                                       "Bend",   "update", "Aend", "update"};
  EXPECT_EQ(log, expected);
}

TEST_F(EngineTest, TaskDiesWithItsScene) {
  std::vector<std::string> log;
  SceneManager::Register(
      1, [&](Scene& s) { s.CreateObject("o")->AddComponent<TaskStarter>()->log = &log; });
  SceneManager::Register(2, [](Scene& s) { s.CreateObject("other"); });
  SceneManager::LoadNow(1);
  Runner::Frame(1 / 60.f);
  // After one frame both tasks are suspended, A before A1 and B before Bend, so each still has a
  // line to write if it were resumed.
  EXPECT_EQ(SceneManager::active()->runningTasks(), 2u);
  // The switch happens in the next frame, before the old scene's components update: the log gets
  // no second "update" and neither task resumes.
  SceneManager::LoadScene(2);
  Runner::Frame(1 / 60.f);
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(log, (std::vector<std::string>{"update", "A0", "B0"}));
}

TEST_F(EngineTest, BackgroundLoadHoldsAtNinetyPercentThenReplacesAndSurvivorsStay) {
  int builds = 0;
  SceneManager::Register(0, [](Scene& s) {
    auto* keep = s.CreateObject("keeper");
    keep->AddComponent<Recorder>("keeper");
    keep->dontDestroyOnLoad = true;
    s.CreateObject("loading");
  });
  SceneManager::Register(1, [&](Scene& s) {
    // Numbers each build, so the names in `calls` tell a rebuilt component ("game2") from the one
    // it replaced ("game1").
    ++builds;
    s.CreateObject("game")->AddComponent<Recorder>("game" + std::to_string(builds));
  });
  SceneManager::LoadNow(0);
  AsyncOperation* op = SceneManager::LoadSceneAsync(1);
  // Has to be cleared before the frames run, or the new scene could take over as soon as it had
  // loaded.
  op->allowSceneActivation = false;
  // Starts below any progress value, so the first comparison holds even at 0; from then on
  // progress may stand still but not fall.
  float last = -1;
  for (int i = 0; i < 10; ++i) {
    Runner::Frame(1 / 60.f);
    EXPECT_GE(op->progress, last);
    last = op->progress;
  }
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_FALSE(op->isDone);
  EXPECT_EQ(SceneManager::activeBuildIndex(), 0);
  op->allowSceneActivation = true;
  EXPECT_EQ(SceneManager::activeBuildIndex(), 0);  // not in the frame that allowed it
  Runner::Frame(1 / 60.f);
  EXPECT_TRUE(op->isDone);
  EXPECT_EQ(SceneManager::activeBuildIndex(), 1);
  EXPECT_EQ(SceneManager::active()->Find("loading"), nullptr);
  ASSERT_NE(SceneManager::persistent(), nullptr);
  EXPECT_NE(SceneManager::persistent()->Find("keeper"), nullptr);

  // A reload of the same index builds every component anew; the survivor is not rebuilt.
  calls.clear();
  SceneManager::LoadScene(1);
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(Only(calls, ".Awake"), (std::vector<std::string>{"game2.Awake"}));
  // The load and the new scene's first Update share a frame, and the active scene updates before
  // the survivors. There is no "game1.Update", so the old scene did not run in that frame.
  EXPECT_EQ(Only(calls, ".Update"), (std::vector<std::string>{"game2.Update", "keeper.Update"}));
}

// A scene built in steps loads a fixed number of steps a frame: its progress is the share done
// times 0.9, its components are created and nothing of it runs until it is activated, and then
// every Awake comes before any Start. A load at once runs every step.
TEST_F(EngineTest, BackgroundLoadRunsAFixedNumberOfBuildStepsAFrame) {
  constexpr int kSteps = 7;
  std::vector<int> steps_run;
  SceneManager::Register(0, [](Scene& s) { s.CreateObject("loading"); });
  SceneManager::Register(1, [&](Scene& s) {
    // The steps run after this loop has ended, so `i` is captured by value; the scene and
    // `steps_run` are captured by reference and must still exist when a step runs.
    for (int i = 0; i < kSteps; ++i)
      s.QueueBuildStep([&s, &steps_run, i] {
        steps_run.push_back(i);
        // Appended: GCC 12 warns falsely (-Wrestrict) on "part" + std::to_string(i).
        std::string name = std::to_string(i);
        GameObject* part = s.CreateObject(std::string("part").append(name));
        part->AddComponent<Recorder>(name);
        part->AddComponent<Text>()->SetText(name);
      });
  });
  // Each label is laid out once, in the frame that built it.
  std::vector<std::string> laid_out;
  SceneManager::SetTextPreparer([&](const Text& label) {
    // The label's text is the number of the step that built it, so the difference counts the steps
    // run since then, that one included. If a frame ran 3 steps, label "0" would give 3 - 0 = 3 in
    // its own frame, but 6 a frame later, which fails.
    const auto built = static_cast<std::size_t>(std::stoi(label.text));
    EXPECT_LE(steps_run.size() - built, SceneManager::kBuildStepsPerFrame) << "a later frame";
    laid_out.push_back(label.text);
  });
  SceneManager::LoadNow(0);
  AsyncOperation* op = SceneManager::LoadSceneAsync(1);
  op->allowSceneActivation = false;
  Runner::Frame(1 / 60.f);  // the builder queues its steps
  EXPECT_EQ(op->progress, 0.0f);
  std::size_t per_frame = SceneManager::kBuildStepsPerFrame;
  // Runs until `done` first reaches or passes kSteps, and the minimum below trims the last batch.
  // With 3 steps a frame, `done` would be 3, 6, 9 and the expected counts 3, 6, 7, with progress
  // 0.9 * 3 / 7, about 0.39, after the first.
  for (std::size_t done = per_frame; done < kSteps + per_frame; done += per_frame) {
    Runner::Frame(1 / 60.f);
    const std::size_t expected = std::min<std::size_t>(done, kSteps);
    EXPECT_EQ(steps_run.size(), expected);
    EXPECT_FLOAT_EQ(op->progress, 0.9f * static_cast<float>(expected) / kSteps);
  }
  EXPECT_TRUE(calls.empty()) << "nothing of the scene runs while it loads";
  // With every step done and activation still held back, further frames must change nothing.
  for (int i = 0; i < 5; ++i) Runner::Frame(1 / 60.f);
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_EQ(SceneManager::activeBuildIndex(), 0);
  op->allowSceneActivation = true;
  Runner::Frame(1 / 60.f);
  EXPECT_TRUE(op->isDone);
  EXPECT_EQ(op->progress, 1.0f);
  ASSERT_EQ(SceneManager::activeBuildIndex(), 1);
  // The first 14 entries have room for seven Awakes and seven OnEnables. If each component went
  // through Awake, OnEnable and Start in turn, they would hold only five Awakes.
  std::vector<std::string> first_frame(calls.begin(), calls.begin() + 2 * kSteps);
  EXPECT_EQ(Only(first_frame, ".Awake").size(), kSteps) << "every Awake first";
  EXPECT_EQ(Only(calls, ".Start").size(), kSteps);
  EXPECT_EQ(steps_run, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(laid_out, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));

  // At once: every step, and the labels are left to their first drawing.
  steps_run.clear();
  laid_out.clear();
  SceneManager::LoadNow(1);
  EXPECT_EQ(steps_run.size(), static_cast<std::size_t>(kSteps));
  EXPECT_NE(SceneManager::active()->Find("part6"), nullptr);
  EXPECT_TRUE(laid_out.empty());
  // The preparer captures `steps_run` and `laid_out` by reference, so it is removed before they go
  // out of scope.
  SceneManager::SetTextPreparer(nullptr);
}

TEST_F(EngineTest, SeededGeneratorDrawsInItsBoundsAndRepeats) {
  Random::Seed(42);
  std::vector<int> first;
  std::set<int> seen;
  for (int i = 0; i < 5000; ++i) {
    // The integer range leaves out its upper bound, so 7 must never come up, while the float range
    // below may return either end.
    int v = Random::Range(3, 7);
    ASSERT_GE(v, 3);
    ASSERT_LT(v, 7);
    seen.insert(v);
    if (i < 20) first.push_back(v);
    float f = Random::Range(-1.0f, 1.0f);
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 1.0f);
  }
  // Shows that every value allowed is really drawn, which the bounds checks alone would not prove.
  EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6}));
  // An empty range returns its lower bound.
  EXPECT_EQ(Random::Range(5, 5), 5);
  Random::Seed(42);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Random::Range(3, 7), first[static_cast<std::size_t>(i)]);
    // The result is unused, but the draw is needed: the first loop took a float after each integer
    // from the same generator, so leaving it out would shift every later integer away from
    // `first`.
    Random::Range(-1.0f, 1.0f);
  }
}

TEST_F(EngineTest, FrameTimeIsCappedAtAThirdOfASecond) {
  SceneManager::Register(1, [](Scene& s) { s.CreateObject("o"); });
  SceneManager::LoadNow(1);
  Runner::Frame(5.0f);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 3.0f);
  // A short frame passes unchanged, and none of the time cut from the five-second frame is carried
  // over into it.
  Runner::Frame(0.01f);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.01f);
}

TEST_F(EngineTest, WallClockCountsHundredNanosecondTicksSinceYearOne) {
  // The bounds check both the unit and the starting year: a count from 1970 in the same unit would
  // be on the order of 10^16, far below the lower bound.
  std::uint64_t now = Clock::NowTicks();
  // 2020-01-01 is 637134336000000000 ticks; 2100-01-01 is 662379552000000000.
  EXPECT_GT(now, 637134336000000000ULL);
  EXPECT_LT(now, 662379552000000000ULL);
  Clock::SetOverride(123);
  EXPECT_EQ(Clock::NowTicks(), 123u);
  Clock::SetOverride(0);
}

TEST_F(EngineTest, ButtonClicksOnReleaseOverItAndSliderFollowsTheDrag) {
  int clicks = 0;
  // Outside the slider's range of 0 to 9, so it stays recognisable as "never reported".
  float slid = -1;
  // Sizes are centred on positions. The button covers x from -100 to 100 and y from -50 to 50, so
  // (10, 10) hits it and (400, 400) misses; the slider covers x from -450 to 450 and y from 470 to
  // 530.
  SceneManager::Register(1, [&](Scene& s) {
    auto* canvas = s.CreateObject("canvas");
    canvas->AddComponent<Canvas>();
    auto* b = s.CreateObject("button", canvas);
    b->transform.size = {200, 100};
    b->AddComponent<Image>();
    b->AddComponent<Button>()->onClick = [&] { ++clicks; };
    auto* sl = s.CreateObject("slider", canvas);
    sl->transform.localPosition = {0, 500, 0};
    sl->transform.size = {900, 60};
    auto* slider = sl->AddComponent<Slider>();
    slider->minValue = 0;
    slider->maxValue = 9;
    slider->wholeNumbers = true;
    slider->onValueChanged = [&](float v) { slid = v; };
  });
  SceneManager::LoadNow(1);
  Runner::Frame(1 / 60.f);

  Input::FeedPress({10, 10});
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(clicks, 0);  // a press alone does not click
  Input::FeedRelease({10, 10});
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(clicks, 1);

  Input::FeedPress({10, 10});
  Runner::Frame(1 / 60.f);
  Input::FeedRelease({400, 400});  // released elsewhere: no click
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(clicks, 1);

  auto* button = SceneManager::active()->Find("button")->GetComponent<Button>();
  button->interactable = false;
  Input::FeedPress({10, 10});
  Runner::Frame(1 / 60.f);
  Input::FeedRelease({10, 10});
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(clicks, 1);

  // Code that sets a slider does not report a change; a drag does.
  auto* slider = SceneManager::active()->Find("slider")->GetComponent<Slider>();
  slider->SetValueWithoutNotify(2);
  EXPECT_FLOAT_EQ(slid, -1);
  // The right end of the slider: (450 + 450) / 900 is 1, which maps to the maximum of 9. No
  // movement is fed between press and release, so the press position alone sets the value.
  Input::FeedPress({450, 500});
  Runner::Frame(1 / 60.f);
  Input::FeedRelease({450, 500});
  Runner::Frame(1 / 60.f);
  EXPECT_FLOAT_EQ(slid, 9);
  EXPECT_FLOAT_EQ(slider->value(), 9);
}

// The press rule: a button under a group takes presses once the group is half shown, and none
// while the group is leaving (which still covers what lies beneath); below half shown the group
// lets presses through to what lies under it, unless it is modal, which takes every press at any
// opacity.
TEST_F(EngineTest, PressesGoToWhatIsShownAndNotLeaving) {
  int under = 0, over = 0;
  SceneManager::Register(1, [&](Scene& s) {
    auto* canvas = s.CreateObject("canvas");
    canvas->AddComponent<Canvas>();
    auto* low = s.CreateObject("under", canvas);
    low->transform.size = {400, 400};
    low->AddComponent<Button>()->onClick = [&] { ++under; };
    // Created after "under", so it lies above it, and large enough to cover it. The point (10, 10)
    // is inside both buttons, which leaves the group's state alone to decide who gets the press.
    auto* panel = s.CreateObject("panel", canvas);
    panel->transform.size = {1080, 1920};
    panel->AddComponent<CanvasGroup>();
    auto* high = s.CreateObject("over", panel);
    high->transform.size = {200, 200};
    high->AddComponent<Button>()->onClick = [&] { ++over; };
  });
  SceneManager::LoadNow(1);
  Runner::Frame(1 / 60.f);
  auto* group = SceneManager::active()->Find("panel")->GetComponent<CanvasGroup>();
  struct Case {
    float alpha;
    bool interactable, modal;
    const char* gets;  // "over", "under" or "" (nothing)
  };
  // Opacity 0.5 already counts as shown and 0.45 does not. A leaving group at full opacity
  // swallows the press, but at 0.45 it lets it through to "under". A modal group at 0.2 gives it
  // to nobody: its own button is not shown enough, and nothing beneath may have it.
  const Case cases[] = {
      {1, true, false, "over"},  {0.5f, true, false, "over"}, {0.45f, true, false, "under"},
      {0, true, false, "under"}, {1, false, false, ""},       {0.45f, false, false, "under"},
      {0.2f, true, true, ""},    {0, true, true, ""},         {1, true, true, "over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.alpha) + (c.interactable ? "" : " leaving") +
                 (c.modal ? " modal" : ""));
    group->alpha = c.alpha;
    group->interactable = c.interactable;
    group->modal = c.modal;
    // The counters run on through all the cases, so each case is judged by how much they grew.
    const int was_under = under, was_over = over;
    Input::FeedPress({10, 10});
    Runner::Frame(1 / 60.f);
    Input::FeedRelease({10, 10});
    Runner::Frame(1 / 60.f);
    EXPECT_EQ(over - was_over, std::string(c.gets) == "over" ? 1 : 0);
    EXPECT_EQ(under - was_under, std::string(c.gets) == "under" ? 1 : 0);
    // The lookup must name the same control that a real press reaches; a null result stands for
    // the empty name in the table.
    GameObject* control = ControlUnder(*SceneManager::active(), {10, 10});
    EXPECT_EQ(control ? control->name() : "", c.gets);
  }
}

// A button that takes its presses hides them from the frame's components; any other press,
// on an ordinary button or on nothing, reaches them.
TEST_F(EngineTest, AButtonThatTakesItsPressHidesItFromTheFrame) {
  struct Watcher : Component {
    std::string_view TypeName() const override { return "Watcher"; }
    int seen = 0;
    // Counts the frames in which a component can see a new press. A press shows for one frame
    // only, so each visible one adds exactly 1.
    void Update() override { seen += Input::GetPointerDown() ? 1 : 0; }
  };
  // Filled in by the builder during LoadNow. The scene owns the component, so the pointer is good
  // only while that scene lives.
  Watcher* watcher = nullptr;
  int card_clicks = 0;
  SceneManager::Register(1, [&](Scene& s) {
    auto* canvas = s.CreateObject("canvas");
    canvas->AddComponent<Canvas>();
    auto* card = s.CreateObject("card", canvas);
    card->transform.size = {200, 100};
    auto* taker = card->AddComponent<Button>();
    taker->takesPress = true;
    taker->onClick = [&] { ++card_clicks; };
    auto* plain = s.CreateObject("plain", canvas);
    plain->transform.localPosition = {0, 400, 0};
    plain->transform.size = {200, 100};
    plain->AddComponent<Button>();
    watcher = s.CreateObject("watcher")->AddComponent<Watcher>();
  });
  SceneManager::LoadNow(1);
  Runner::Frame(1 / 60.f);
  // In turn the points hit the card, the plain button and empty space. The card hides its press,
  // so the watcher counts 0 + 1 + 1 = 2.
  for (Vec2 at : {Vec2{10, 10}, Vec2{10, 400}, Vec2{-500, -800}}) {
    Input::FeedPress(at);
    Runner::Frame(1 / 60.f);
    Input::FeedRelease(at);
    Runner::Frame(1 / 60.f);
  }
  EXPECT_EQ(card_clicks, 1) << "the card still clicks on release";
  EXPECT_EQ(watcher->seen, 2) << "the plain button's press and the press on nothing";
}

TEST_F(EngineTest, RotationIsCounterClockwiseAndChildrenFollow) {
  Scene s(1);
  auto* pivot = s.CreateObject("pivot");
  auto* tip = s.CreateObject("tip", pivot);
  tip->transform.localPosition = {0, 100, 0};
  pivot->transform.localRotation = 90;  // a quarter turn counter-clockwise: up becomes left
  Vec3 p = tip->transform.position();
  // The comparison needs a tolerance, since the sine and cosine of a quarter turn are not exact in
  // floating point. The point (0, 100) turns into (-100, 0).
  EXPECT_NEAR(p.x, -100, 1e-3);
  EXPECT_NEAR(p.y, 0, 1e-3);
  // Re-parenting that keeps the world position.
  auto* other = s.CreateObject("other");
  other->transform.localPosition = {50, 50, 0};
  // With `true` the local position is worked out again for the new parent: below (50, 50) with no
  // rotation it becomes (-150, -50), which leaves the world position at (-100, 0).
  tip->SetParent(other, true);
  EXPECT_NEAR(tip->transform.position().x, -100, 1e-3);
  EXPECT_NEAR(tip->transform.position().y, 0, 1e-3);
}

TEST_F(EngineTest, LogKeepsLinesForReaders) {
  Log::Clear();
  Log::Write("one");
  Log::Write("two");
  EXPECT_EQ(Log::TakeNew(), (std::vector<std::string>{"one", "two"}));
  Log::Write("three");
  // TakeNew hands out each line once, so only the line written since the last call comes back,
  // while Lines still holds all three.
  EXPECT_EQ(Log::TakeNew(), (std::vector<std::string>{"three"}));
  EXPECT_EQ(Log::Lines().size(), 3u);
}

TEST_F(EngineTest, AQuickClickWithinOneFrameReleasesInTheNextFrame) {
  int clicks = 0;
  // Starts as true, so the check at the end can pass only if the click handler really ran and
  // found no new press.
  bool down_when_clicked = true;
  SceneManager::Register(1, [&](Scene& s) {
    auto* canvas = s.CreateObject("canvas");
    canvas->AddComponent<Canvas>();
    auto* b = s.CreateObject("button", canvas);
    b->transform.size = {200, 100};
    b->AddComponent<Button>()->onClick = [&] {
      ++clicks;
      down_when_clicked = Input::GetPointerDown();
    };
  });
  SceneManager::LoadNow(1);
  Runner::Frame(1 / 60.f);
  Input::FeedPress({0, 0});
  // Fed before any frame has seen the press. The first frame shows the press alone and the release
  // is kept for the second, so a component that polls once a frame does not miss the press.
  Input::FeedRelease({0, 0});
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(Input::GetPointerDown());
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(down_when_clicked) << "the click does not share a frame with the press";
  EXPECT_FALSE(Input::GetPointer());
}

TEST_F(EngineTest, BrowserOpensOnlyWebPagesAndNetworkAndFrameRateAreSettable) {
  std::vector<std::string> opened;
  // Stands in for the real browser and records what gets through; the refused addresses must not
  // even reach it.
  Browser::SetOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(Browser::OpenURL("https://example.org/privacy"));
  EXPECT_FALSE(Browser::OpenURL("file:///etc/passwd"));
  EXPECT_FALSE(Browser::OpenURL("javascript:alert(1)"));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/privacy"}));
  Browser::SetOpener(nullptr);

  Network::SetOverride(true, NetworkReachability::NotReachable);
  EXPECT_EQ(Network::internetReachability(), NetworkReachability::NotReachable);
  Network::SetOverride(true, NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_EQ(Network::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  Network::SetOverride(false);

  // The frame rate is shared by the whole process, so the value found here is put back at the end.
  int before = Application::targetFrameRate();
  Application::SetTargetFrameRate(30);
  EXPECT_EQ(Application::targetFrameRate(), 30);
  Application::SetTargetFrameRate(before);
}

namespace {
// A canvas with one full-size button at the centre that counts its clicks.
GameObject* AddCanvasButton(Scene& s, const char* name, int* clicks) {
  auto* canvas = s.CreateObject(std::string(name) + "Canvas");
  canvas->AddComponent<Canvas>();
  auto* b = s.CreateObject(name, canvas);
  b->transform.size = {200, 100};
  b->AddComponent<Image>();
  // Captures the pointer by value, so the counter must outlive the button, and several buttons can
  // share one counter.
  b->AddComponent<Button>()->onClick = [clicks] { ++*clicks; };
  return b;
}

// Gives the press and the release a frame each. Every call therefore moves all layers on by two
// frames, which also adds Updates to `calls`.
void ClickAt(Vec2 p) {
  Input::FeedPress(p);
  Runner::Frame(1 / 60.f);
  Input::FeedRelease(p);
  Runner::Frame(1 / 60.f);
}
}  // namespace

TEST_F(EngineTest, OverlaySurvivesLoadsRunsEveryFrameAndTakesThePressFirstWhileShown) {
  int scene_clicks = 0, overlay_clicks = 0;
  SceneManager::Register(1, [&](Scene& s) { AddCanvasButton(s, "sceneButton", &scene_clicks); });
  // Both scenes hold the same button and share a counter, so the clicks add up across the load.
  SceneManager::Register(2, [&](Scene& s) { AddCanvasButton(s, "sceneButton", &scene_clicks); });
  SceneManager::LoadNow(1);
  Scene& overlay = Overlay::scene();
  GameObject* sheet = AddCanvasButton(overlay, "sheetButton", &overlay_clicks);
  // A second target, clear of the scene's, and one right over the scene's button.
  sheet->transform.localPosition = {0, 600, 0};
  AddCanvasButton(overlay, "overButton", &overlay_clicks);
  overlay.CreateObject("steps")->AddComponent<Recorder>("overlay");
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(Only(calls, ".Update"), std::vector<std::string>{"overlay.Update"});

  // Hidden, it is neither hit nor in the way.
  ClickAt({0, 0});
  ClickAt({0, 600});
  EXPECT_EQ(scene_clicks, 1);
  EXPECT_EQ(overlay_clicks, 0);
  EXPECT_EQ(TopPointerTarget(*SceneManager::active(), {0, 0})->name(), "sceneButton");

  // Shown, and across a scene load: its button covers the scene's; elsewhere the scene still
  // takes the press.
  SceneManager::LoadScene(2);
  Runner::Frame(1 / 60.f);
  ASSERT_EQ(SceneManager::activeBuildIndex(), 2);
  ASSERT_EQ(Overlay::get(), &overlay);
  Overlay::Show(true);
  // Although the active scene is passed in, the answer is the overlay's button: a shown overlay is
  // searched first.
  EXPECT_EQ(TopPointerTarget(*SceneManager::active(), {0, 0})->name(), "overButton");
  ClickAt({0, 0});
  EXPECT_EQ(overlay_clicks, 1);
  EXPECT_EQ(scene_clicks, 1);
  // Leaves (0, 600) free in both layers, so the next click there must change neither counter.
  sheet->transform.localPosition = {0, -600, 0};
  ClickAt({0, 600});
  EXPECT_EQ(scene_clicks, 1);
  EXPECT_EQ(overlay_clicks, 1);  // nothing of either layer there
  GameObject* far = AddCanvasButton(*SceneManager::active(), "far", &scene_clicks);
  far->transform.localPosition = {0, 600, 0};
  ClickAt({0, 600});
  EXPECT_EQ(scene_clicks, 2);  // the overlay has nothing there, so the scene gets it

  // The overlay's objects kept their steps through the load, once a frame.
  std::size_t updates = Only(calls, "overlay.Update").size();
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(Only(calls, "overlay.Update").size(), updates + 1);

  // Destroys the overlay along with the rest, so `overlay` and `sheet` must not be used after
  // this.
  Runner::Reset();
  EXPECT_EQ(Overlay::get(), nullptr);
  EXPECT_FALSE(Overlay::isShown());
}

namespace {
struct Poster : Component {
  std::vector<std::string>* log = nullptr;
  void Update() override {
    log->push_back("update");
    // Copies the pointer instead of capturing `this`, so the callback does not depend on the
    // component still being alive. It is posted before the task starts, yet must run after it.
    Completions::Post([l = log] { l->push_back("done"); });
    StartCoroutine(Once());
  }
  // Reads `log` through the component, but only before its first suspension; nothing of the
  // component is touched after the await.
  Task Once() {
    log->push_back("task");
    co_await NextFrame{};
  }
};
}  // namespace

TEST_F(EngineTest, CompletionsRunOnceAFrameAfterTheTasksBeforeTheAnimatorsInPostOrder) {
  std::vector<std::string> log;
  SceneManager::Register(1, [&](Scene& s) {
    auto* o = s.CreateObject("o");
    o->AddComponent<Poster>()->log = &log;
    auto* anim = o->AddComponent<Animator>();
    auto clip = std::make_shared<AnimClip>();
    clip->length = 1;
    // Far shorter than a frame of 1/60 s, about 0.0167 s, so the event fires in the very first
    // frame and marks when the animators run.
    clip->events.push_back(AnimEvent{0.001f, [&] { log.push_back("animator"); }});
    anim->SetDefaultState(anim->AddState("Idle", clip));
  });
  SceneManager::LoadNow(1);
  Runner::Frame(1 / 60.f);
  ASSERT_FALSE(log.empty());
  // A task started in the frame runs in it; the completion it posted comes after the tasks and
  // before the animators.
  EXPECT_EQ(log, (std::vector<std::string>{"update", "task", "done", "animator"}));

  // Callbacks keep the order they were posted in; one posted while the queue drains waits for
  // the next frame; none runs inside the call that posted it.
  log.clear();
  std::vector<int> order;
  Completions::Post([&] {
    order.push_back(1);
    Completions::Post([&] { order.push_back(3); });
  });
  Completions::Post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // Only the nested callback is left. The scene's own component posted one as well in this frame,
  // but from its Update, early enough for the same frame to run it.
  EXPECT_EQ(Completions::pending(), 1u);
  Runner::Frame(1 / 60.f);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  // A reset drops what is pending.
  Completions::Post([&] { order.push_back(4); });
  Runner::Reset();
  // Drained by hand to show that the callback is gone and not merely waiting for a frame.
  Completions::Drain();
  EXPECT_EQ(order.size(), 3u);
}

// Two screens share the overlay: closing one leaves it up while the other is open, and the last
// to close hides it.
TEST_F(EngineTest, OverlayStaysUpWhileAnyOfItsScreensIsOpen) {
  engine::Overlay::Reset();
  engine::Scene& overlay = engine::Overlay::scene();
  // Builds a screen as the overlay tells them apart: a canvas that stays active, with a child
  // whose active state says whether the screen is open. It returns the child, which is what the
  // test closes.
  auto screen_on = [&](const char* name) {
    engine::GameObject* root = overlay.CreateObject(name);
    root->AddComponent<engine::Canvas>();
    return overlay.CreateObject(std::string(name) + "/sheet", root);
  };
  engine::GameObject* sheet = screen_on("service");
  engine::GameObject* spot = screen_on("video");
  engine::Overlay::Show(true);
  sheet->SetActive(false);
  engine::Overlay::HideIfIdle();
  EXPECT_TRUE(engine::Overlay::isShown());  // the video is still playing
  spot->SetActive(false);
  engine::Overlay::HideIfIdle();
  EXPECT_FALSE(engine::Overlay::isShown());
  engine::Overlay::Reset();
}

// A passive canvas's note (a toast) is drawn while it is up, but it is no screen: it keeps no
// screen open, takes no Escape and does not hold the overlay shown.
TEST_F(EngineTest, APassiveNoteIsDrawnWithoutOpeningTheOverlay) {
  engine::Overlay::Reset();
  engine::Scene& overlay = engine::Overlay::scene();
  engine::GameObject* notes = overlay.CreateObject("notes");
  notes->AddComponent<engine::Canvas>()->passive = true;
  engine::GameObject* toast = overlay.CreateObject("notes/toast", notes);
  // Show was never called, yet there is something to draw: shown() answers for drawing, notes
  // included, while isShown() answers for screens alone.
  EXPECT_EQ(engine::Overlay::shown(), &overlay);
  EXPECT_FALSE(engine::Overlay::isShown());
  EXPECT_EQ(engine::Overlay::TopScreenCanvas(), nullptr);

  // A screen opened and closed under the note: the note does not keep the overlay shown.
  engine::GameObject* screens = overlay.CreateObject("screens");
  screens->AddComponent<engine::Canvas>();
  engine::GameObject* sheet = overlay.CreateObject("screens/sheet", screens);
  engine::Overlay::Show(true);
  EXPECT_EQ(engine::Overlay::TopScreenCanvas(), screens);
  sheet->SetActive(false);
  engine::Overlay::HideIfIdle();
  EXPECT_FALSE(engine::Overlay::isShown());
  EXPECT_EQ(engine::Overlay::shown(), &overlay);  // the note is still up

  toast->SetActive(false);
  // With the screen closed and the note down nothing is left to draw, so the result is null even
  // though the overlay's scene still exists.
  EXPECT_EQ(engine::Overlay::shown(), nullptr);
  engine::Overlay::Reset();
}

// The drawer finds the engine's components by their kind: each kind must name exactly its own
// class, as dynamic_cast would (a kind left unset or set twice draws nothing, or the wrong thing).
TEST_F(EngineTest, ComponentKindsFindEachEngineClassAsDynamicCastDoes) {
  // Never activated, so the components exist for their types alone and none of their callbacks
  // run.
  Scene scene(0);
  GameObject* o = scene.CreateObject("all");
  std::vector<Component*> all = {
      o->AddComponent<Canvas>(), o->AddComponent<Camera>(),      o->AddComponent<Image>(),
      o->AddComponent<Text>(),   o->AddComponent<CanvasGroup>(), o->AddComponent<Backdrop>(),
      o->AddComponent<Button>(), o->AddComponent<Slider>(),      o->AddComponent<Recorder>("game")};
  // The argument is a null pointer that only carries the type, since a generic lambda called in
  // the usual way cannot be given one directly.
  auto same = [&all](auto* kind) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(kind)>>;
    int found = 0;
    for (Component* c : all) {
      EXPECT_EQ(As<T>(c), dynamic_cast<const T*>(c)) << c->TypeName();
      // The total must be 1 because `all` holds one component of each kind tested; a kind shared
      // by two classes would raise it.
      found += As<T>(c) != nullptr;
    }
    EXPECT_EQ(found, 1);
  };
  same(static_cast<Canvas*>(nullptr));
  same(static_cast<Camera*>(nullptr));
  same(static_cast<Image*>(nullptr));
  same(static_cast<Text*>(nullptr));
  same(static_cast<CanvasGroup*>(nullptr));
  same(static_cast<Backdrop*>(nullptr));
  same(static_cast<Button*>(nullptr));
  same(static_cast<Slider*>(nullptr));
  // The last entry is the test's own Recorder, which stands for any component that sets no engine
  // kind.
  EXPECT_EQ(all.back()->kind(), ComponentKind::Other);
  EXPECT_EQ(As<Image>(nullptr), nullptr);
}
