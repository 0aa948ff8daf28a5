// Active in hierarchy is a flag kept on each object, and the frame walks short lists (components
// waiting for Start, components with an Update) instead of the whole scene. These are the places
// where such bookkeeping could go stale.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

using namespace engine;

namespace {
// Say drops its message while this is null. TearDown clears it before resetting the Runner, so a
// callback that runs during that reset has nowhere to write and leaves the fixture's log alone.
std::vector<std::string>* g_log = nullptr;

void Say(const std::string& what) {
  if (g_log) g_log->push_back(what);
}

// Logs each lifecycle callback as "tag.Callback", so Rec("a") being disabled adds "a.OnDisable".
// The tests compare the whole log in order, so an extra, missing or misplaced call fails them.
struct Rec : Component {
  std::string tag;
  explicit Rec(std::string t) : tag(std::move(t)) {}
  void Awake() override { Say(tag + ".Awake"); }
  void OnEnable() override { Say(tag + ".OnEnable"); }
  void Start() override { Say(tag + ".Start"); }
  void Update() override { Say(tag + ".Update"); }
  void OnDisable() override { Say(tag + ".OnDisable"); }
};

// Runs `at_start` in its Start and `at_update` in its first Update, once each.
struct Hook : Component {
  std::function<void()> at_start, at_update;
  void Start() override {
    Say("hook.Start");
    // The exchange empties the member before the function runs, so a second Start, even one caused
    // by the function itself, finds nothing to call.
    if (at_start) std::exchange(at_start, nullptr)();
  }
  void Update() override {
    Say("hook.Update");
    if (at_update) std::exchange(at_update, nullptr)();
  }
};

// No Update of its own: it still starts.
struct StartOnly : Component {
  void Start() override { Say("startOnly.Start"); }
};
// Update comes from a base class between it and Component.
struct Ticking : Component {
  void Update() override { Say("ticking.Update"); }
};
// Declares nothing itself: a check for an Update that looked only at the most derived class would
// leave it out of the frame's list.
struct DerivedTicking : Ticking {};

// What the flag must always equal: the object's own flag and all its parents'.
bool Climbed(const GameObject* o) {
  // Works the answer out from the parent links and own flags alone, without reading
  // activeInHierarchy, so a stale stored flag cannot hide here. The climb ends past the topmost
  // object, whose parent is null.
  for (; o; o = o->parent())
    if (!o->activeSelf()) return false;
  return true;
}

// Uses EXPECT, so one call reports every stale object in the scene, with its name and the step it
// followed.
void ExpectFlagsFresh(const Scene& s, const std::string& when) {
  for (auto& o : s.objects())
    EXPECT_EQ(o->activeInHierarchy(), Climbed(o.get())) << o->name() << " after " << when;
}

class HierarchyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset before the test as well as after it, so that nothing another test left in the Runner
    // reaches this one.
    Runner::Reset();
    Log::SetEcho(false);
    g_log = &log;
  }
  void TearDown() override {
    // The order matters: logging stops first, then the Runner is reset, and the registry goes last
    // so that scene ids 0 and 1 can be registered afresh by the next test.
    g_log = nullptr;
    Runner::Reset();
    SceneManager::ClearRegistry();
  }
  void Frame() { Runner::Frame(1 / 60.f); }
  std::vector<std::string> log;
};
}  // namespace

// root ─┬─ a ── a1        other
//       └─ off (inactive)
TEST_F(HierarchyTest, FlagFollowsEveryChangeAndEnableDisableRunOnce) {
  struct Tree {
    Scene& s;
    GameObject *root, *a, *a1, *off, *other;
  };
  // A prefab here is a function that builds the objects under the parent it is given. The child
  // carries its own Rec to show that waking reaches below the top of the copy.
  Prefab token = [](Scene& scene, GameObject* parent) {
    auto* o = scene.CreateObject("token", parent);
    o->AddComponent<Rec>("token");
    scene.CreateObject("tokenChild", o)->AddComponent<Rec>("tokenChild");
    return o;
  };
  struct Case {
    const char* name;
    std::function<void(Tree&)> change;
    // The exact log expected from the change alone. An empty list means that no callback at all
    // may run, as when a1 moves between two active parents.
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"re-parented under an inactive parent",
       [](Tree& t) { t.a->SetParent(t.off); },
       {"a.OnDisable", "a1.OnDisable"}},
      {"re-parented under an inactive parent, then that parent activated",
       [](Tree& t) {
         t.a->SetParent(t.off);
         // Checked halfway because the end state would hide a mistake: once off is active, a and
         // a1 are active again, just as they were before the move.
         ExpectFlagsFresh(t.s, "the move");
         t.off->SetActive(true);
       },
       {"a.OnDisable", "a1.OnDisable", "a.OnEnable", "a1.OnEnable"}},
      {"grandparent deactivated",
       [](Tree& t) { t.root->SetActive(false); },
       {"a.OnDisable", "a1.OnDisable"}},
      {"grandparent deactivated, then the child moved out to the top",
       [](Tree& t) {
         // Root stays inactive to the end. Moving a to the top takes it out from under root, and
         // that alone must enable a and a1 again.
         t.root->SetActive(false);
         ExpectFlagsFresh(t.s, "deactivating root");
         t.a->SetParent(nullptr);
       },
       {"a.OnDisable", "a1.OnDisable", "a.OnEnable", "a1.OnEnable"}},
      {"inactive child under an inactive grandparent, grandparent first",
       [](Tree& t) {
         // Only this call disables anything. The two switches of root that follow must log
         // nothing, since a and a1 are already inactive through a's own flag.
         t.a->SetActive(false);
         t.root->SetActive(false);
         t.root->SetActive(true);  // a stays off: its own flag
         ExpectFlagsFresh(t.s, "root back on");
         t.a->SetActive(true);
       },
       {"a.OnDisable", "a1.OnDisable", "a.OnEnable", "a1.OnEnable"}},
      {"moved between two active parents", [](Tree& t) { t.a1->SetParent(t.other); }, {}},
      {"template copied under an inactive parent, then the parent activated",
       [token](Tree& t) {
         t.s.Instantiate(token, t.off);
         ExpectFlagsFresh(t.s, "the copy");
         // A marker in the log: a callback run while the copy still sat under the inactive parent
         // would show up before it.
         Say("--");
         t.off->SetActive(true);
       },
       {"--", "token.Awake", "token.OnEnable", "tokenChild.Awake", "tokenChild.OnEnable"}},
  };
  for (const auto& c : cases) {
    Scene s(1);
    Tree t{s, s.CreateObject("root"), nullptr, nullptr, nullptr, nullptr};
    t.a = s.CreateObject("a", t.root);
    t.a->AddComponent<Rec>("a");
    t.a1 = s.CreateObject("a1", t.a);
    t.a1->AddComponent<Rec>("a1");
    // Created inactive by the last argument, so whatever is put under it is inactive in the
    // hierarchy although its own flag is on.
    t.off = s.CreateObject("off", t.root, false);
    t.other = s.CreateObject("other");
    s.Activate();
    ExpectFlagsFresh(s, "creation");
    // Activation has just logged Awake and OnEnable for a and a1; they are dropped so that the
    // comparison sees the change only.
    log.clear();
    c.change(t);
    ExpectFlagsFresh(s, c.name);
    EXPECT_EQ(log, c.calls) << c.name;
  }
}

TEST_F(HierarchyTest, ObjectsSwitchedInsideAnUpdateFollowFromTheNextStep) {
  GameObject *early = nullptr, *late = nullptr, *last = nullptr;
  SceneManager::Register(1, [&](Scene& s) {
    early = s.CreateObject("early", nullptr, false);
    early->AddComponent<Rec>("early");
    // Captures by reference because late and last are still null here. They are assigned further
    // down, before the first frame runs this. The hook is created between early and late, so one
    // woken object lies on each side of it in update order.
    s.CreateObject("hook")->AddComponent<Hook>()->at_update = [&] {
      early->SetActive(true);
      late->SetActive(true);
      last->SetActive(false);
    };
    late = s.CreateObject("late", nullptr, false);
    late->AddComponent<Rec>("late");
    last = s.CreateObject("last");
    last->AddComponent<Rec>("last");
  });
  SceneManager::LoadNow(1);
  log.clear();
  Frame();
  // Woken at once; started in the next frame, before their first Update. The deactivated one
  // misses the rest of this frame's updates.
  EXPECT_EQ(log, (std::vector<std::string>{"hook.Start", "last.Start", "hook.Update", "early.Awake",
                                           "early.OnEnable", "late.Awake", "late.OnEnable",
                                           "last.OnDisable"}));
  log.clear();
  Frame();
  // Updates go in creation order, so early now runs ahead of the hook that woke it. The object
  // last is still inactive and gets nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"early.Start", "late.Start", "early.Update",
                                           "hook.Update", "late.Update"}));
}

TEST_F(HierarchyTest, StartsRunInCreationOrderWhateverTheOrderOfWaking) {
  GameObject *before = nullptr, *after = nullptr, *first = nullptr;
  SceneManager::Register(1, [&](Scene& s) {
    first = s.CreateObject("first", nullptr, false);
    first->AddComponent<Rec>("first");
    before = s.CreateObject("before", nullptr, false);
    before->AddComponent<Rec>("before");
    // Creation order is first, before, hook, after, so this Start wakes one object the pass has
    // already gone by and one it has yet to reach.
    s.CreateObject("hook")->AddComponent<Hook>()->at_start = [&] {
      before->SetActive(true);
      after->SetActive(true);
    };
    after = s.CreateObject("after", nullptr, false);
    after->AddComponent<Rec>("after");
  });
  SceneManager::LoadNow(1);
  first->SetActive(true);  // woken after the hook, created before it
  log.clear();
  Frame();
  // A Start that wakes components: the one created after it starts in the same pass, the one
  // created before it in the next frame.
  EXPECT_EQ(
      log, (std::vector<std::string>{"first.Start", "hook.Start", "before.Awake", "before.OnEnable",
                                     "after.Awake", "after.OnEnable", "after.Start", "first.Update",
                                     "hook.Update", "after.Update"}));
  log.clear();
  Frame();
  // The object before had no Update in the first frame, as it had not started. Now its Start comes
  // first, and its Update takes its place by creation, between first and hook.
  EXPECT_EQ(log, (std::vector<std::string>{"before.Start", "first.Update", "before.Update",
                                           "hook.Update", "after.Update"}));
}

TEST_F(HierarchyTest, UpdateFromABaseClassRunsAndAComponentWithoutOneStillStarts) {
  SceneManager::Register(1, [](Scene& s) {
    auto* o = s.CreateObject("o");
    o->AddComponent<StartOnly>();
    o->AddComponent<DerivedTicking>();
  });
  SceneManager::LoadNow(1);
  Frame();
  Frame();
  // Two frames give one Start and two Updates: a component without Update must be started and then
  // left alone.
  EXPECT_EQ(log, (std::vector<std::string>{"startOnly.Start", "ticking.Update", "ticking.Update"}));
}

TEST_F(HierarchyTest, SurvivorsKeepTheirStateThroughASceneLoadAndTheOldSceneStops) {
  GameObject *keeper = nullptr, *kid = nullptr;
  SceneManager::Register(0, [&](Scene& s) {
    keeper = s.CreateObject("keeper");
    // Set on the parent only; kid survives the load as its child, while gone does not.
    keeper->dontDestroyOnLoad = true;
    keeper->AddComponent<Rec>("keeper");
    kid = s.CreateObject("kid", keeper, false);
    kid->AddComponent<Rec>("kid");
    s.CreateObject("gone")->AddComponent<Rec>("gone");
  });
  SceneManager::Register(1, [](Scene& s) { s.CreateObject("next")->AddComponent<Rec>("next"); });
  SceneManager::LoadNow(0);
  Frame();
  kid->SetActive(true);  // awoken, its Start still to come when the scene goes
  // Only requests the load. The log is cleared after this line and still receives next.Awake, so
  // the switch of scenes happens inside Frame.
  SceneManager::LoadScene(1);
  log.clear();
  Frame();
  // The new scene's Start and Update come before those of the survivors. Keeper is not awoken or
  // started again, kid gets the Start it was owed, and gone is never heard from.
  EXPECT_EQ(log, (std::vector<std::string>{"next.Awake", "next.OnEnable", "next.Start", "kid.Start",
                                           "next.Update", "keeper.Update", "kid.Update"}));
  // After the load the survivors are held by the persistent scene, so that is where their flags
  // are checked.
  ExpectFlagsFresh(*SceneManager::persistent(), "the load");
  log.clear();
  keeper->SetActive(false);
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"keeper.OnDisable", "kid.OnDisable", "next.Update"}));
  ExpectFlagsFresh(*SceneManager::persistent(), "deactivating the survivor");
}

// The scene's list of buttons holds every button as it is made, before activation and during
// play, and follows a survivor from one scene to the next.
TEST(SceneButtonsTest, EveryButtonIsListedAsItIsMadeAndASurvivorMovesWithIt) {
  auto old = std::make_unique<Scene>(1);
  GameObject* keep = old->CreateObject("keep");
  keep->dontDestroyOnLoad = true;
  auto* kept = keep->AddComponent<Button>();
  keep->AddComponent<Image>();
  auto* stays = old->CreateObject("stays")->AddComponent<Button>();
  old->Activate();
  auto* late = old->CreateObject("late")->AddComponent<Button>();
  EXPECT_EQ(old->buttons(), (std::vector<Button*>{kept, stays, late}));

  auto survivors = old->ReleaseSurvivors();
  EXPECT_EQ(old->buttons(), (std::vector<Button*>{stays, late}));
  Scene next(2);
  for (auto& o : survivors) next.Adopt(std::move(o));
  EXPECT_EQ(next.buttons(), (std::vector<Button*>{kept}));
}
