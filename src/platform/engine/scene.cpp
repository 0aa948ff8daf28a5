/*
 * Keeps a scene's objects and the component lists a frame walks, and moves scenes between loading,
 * running and set aside. A component goes from Register to Awaken, which puts it on the waiting
 * list, then through RunStarts to the updating list if it has an Update; flags on the component
 * keep a stage from running twice. SceneManager's state sits in S(): a builder fills a new scene,
 * its queued steps run, and Swap moves the survivors to the persistent scene before activating the
 * new one. Scenes own their objects, while the component lists hold bare pointers that must be
 * trimmed when an object leaves.
 */
#include "platform/engine/scene.h"

#include <algorithm>
#include <map>

#include "platform/engine/animator.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"

namespace engine {
namespace {
bool CreatedBefore(const Component* a, const Component* b) {
  return a->order() < b->order();
}

// Keeps `list` in creation order; a component usually joins at the end.
void InsertInOrder(std::vector<Component*>& list, Component* c) {
  // With orders 3 and 7 in the list, a component of order 9 is appended and one of order 5 goes
  // between them.
  if (list.empty() || CreatedBefore(list.back(), c)) {
    list.push_back(c);
    return;
  }
  list.insert(std::upper_bound(list.begin(), list.end(), c, CreatedBefore), c);
}
}  // namespace

Scene::Scene(int build_index) : build_index_(build_index) {
  tasks_.reserve(64);
  objects_.reserve(256);
  components_.reserve(512);
  waiting_start_.reserve(512);
  updating_.reserve(512);
}

Scene::~Scene() {
  // Tasks first: they may point at components. Then the objects, then the world.
  tasks_.clear();
  while (!objects_.empty()) objects_.pop_back();
  physics_.reset();
}

void Scene::Reserve(std::size_t objects, std::size_t components) {
  objects_.reserve(objects);
  components_.reserve(components);
  waiting_start_.reserve(components);
  updating_.reserve(components);
}

GameObject* Scene::CreateObject(std::string name, GameObject* parent, bool active) {
  objects_.push_back(std::make_unique<GameObject>(this, std::move(name)));
  GameObject* o = objects_.back().get();
  o->active_ = active;
  // A root is active in the hierarchy exactly when its own flag is set, so the flag is copied
  // before a parent comes into play.
  o->in_hierarchy_ = active;
  if (parent) o->SetParent(parent, false);
  return o;
}

GameObject* Scene::Instantiate(const Prefab& prefab, GameObject* parent) {
  // A count, not a flag, because a template may instantiate others. The inner calls find it above
  // 0 and leave the waking to the outermost one, when the whole tree stands.
  ++deferring_;
  GameObject* root = prefab(*this, parent);
  --deferring_;
  // Under an inactive parent nothing wakes yet, and in a scene not yet activated the waking is
  // left to Activate.
  if (root && activated_ && deferring_ == 0 && root->activeInHierarchy()) WakeSubtree(root);
  return root;
}

void Scene::WakeSubtree(GameObject* object) {
  if (!object->activeSelf()) return;
  WakeIfNeeded(object);
  for (auto* child : object->children()) WakeSubtree(child);
}

// Two passes, so that each component on the object has had its Awake before the first OnEnable.
// The loops go by index because an Awake may add components and move the vector.
void Scene::WakeIfNeeded(GameObject* object) {
  if (!activated_ || deferring_ > 0) return;
  auto& comps = object->components_;
  for (std::size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (!c->awoken_) {
      Awaken(c);
      c->Awake();
    }
  }
  for (std::size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    // The hierarchy is asked again for each component, since an earlier callback may have switched
    // the object off.
    if (c->enabled && !c->enabled_called_ && object->activeInHierarchy()) {
      c->enabled_called_ = true;
      c->OnEnable();
    }
  }
}

GameObject* Scene::Find(std::string_view name) const {
  for (auto& o : objects_)
    if (o->name() == name) return o.get();
  return nullptr;
}

Component* Scene::FindComponent(std::string_view type_name) const {
  for (auto* c : components_)
    if (c->TypeName() == type_name) return c;
  return nullptr;
}

// Order numbers count up, so appending keeps components_ sorted. The casts see the real type only
// on a fully constructed component, so this must not be called from a base class constructor.
void Scene::Register(Component* component) {
  component->order_ = next_order_++;
  components_.push_back(component);
  if (auto* a = dynamic_cast<Animator*>(component)) animators_.push_back(a);
  if (auto* b = dynamic_cast<Button*>(component)) buttons_.push_back(b);
}

void Scene::Activate() {
  if (activated_) return;
  // Set before the loops, so that objects woken by an Awake or OnEnable below get past the check
  // in WakeIfNeeded.
  activated_ = true;
  // Every Awake of the scene before any OnEnable or Start.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (!c->awoken_ && c->gameObject()->activeInHierarchy()) {
      Awaken(c);
      c->Awake();
    }
  }
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    // Components on inactive objects were passed over above and are left for WakeIfNeeded.
    if (c->awoken_ && c->enabled && !c->enabled_called_ && c->gameObject()->activeInHierarchy()) {
      c->enabled_called_ = true;
      c->OnEnable();
    }
  }
}

void Scene::Awaken(Component* c) {
  // Marked before the caller runs Awake, so that a wake triggered from inside it does not call
  // Awake a second time.
  c->awoken_ = true;
  InsertInOrder(waiting_start_, c);
}

void Scene::RunStarts() {
  // A Start may wake more components. Those created after the one starting join behind it and
  // start in this same pass; earlier ones join in front of it and wait for the next frame, as in
  // a walk of the whole scene in creation order. Either way no waiting one is skipped.
  bool any_started = false;
  for (std::size_t i = 0; i < waiting_start_.size(); ++i) {
    Component* c = waiting_start_[i];
    // The started_ check also covers shifts in the list: with orders 4 and 9 waiting, a Start of 9
    // that wakes 2 makes the list 2, 4, 9, and the next index meets 9 again. Disabled or inactive
    // components stay on the list until they qualify.
    if (!c->started_ && c->enabled && c->gameObject()->activeInHierarchy()) {
      c->started_ = true;
      any_started = true;
      // Joined before Start runs, so the component gets its first Update in the RunUpdates of this
      // same frame.
      if (c->has_update_) InsertInOrder(updating_, c);
      c->Start();
    }
  }
  if (any_started) {
    // Removed after the loop, as erasing during it would shift components past the index.
    waiting_start_.erase(std::remove_if(waiting_start_.begin(), waiting_start_.end(),
                                        [](const Component* c) { return c->started_; }),
                         waiting_start_.end());
  }
}

void Scene::RunUpdates() {
  // Components that start during the updates (none do today) wait for the next frame.
  std::size_t n = updating_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = updating_[i];
    // A disabled component keeps its place in the list and resumes its updates once enabled again.
    if (c->enabled && c->gameObject()->activeInHierarchy()) c->Update();
  }
}

void Scene::StartTask(Component* owner, Task task) {
  // The task runs to its first suspension at once, inside the caller; one that finishes there is
  // not stored.
  task.Resume();
  if (task.done()) return;
  // The frame stamp keeps RunTasks from resuming the task a second time in the frame that started
  // it.
  tasks_.push_back(RunningTask{owner, std::move(task), Time::frameCount()});
}

std::size_t Scene::runningTasks() const {
  return tasks_.size();
}

void Scene::RunTasks() {
  std::uint64_t frame = Time::frameCount();
  // Tasks started by a resumed task are appended past n and wait for the next frame. Finished ones
  // are erased after the loop, so the indexes hold.
  std::size_t n = tasks_.size();
  for (std::size_t i = 0; i < n && i < tasks_.size(); ++i) {
    if (tasks_[i].last_frame == frame) continue;  // started during this frame
    tasks_[i].last_frame = frame;
    tasks_[i].task.Resume();
  }
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                              [](const RunningTask& t) { return t.task.done(); }),
               tasks_.end());
}

void Scene::RunAnimators(float dt) {
  for (std::size_t i = 0; i < animators_.size(); ++i) {
    Animator* a = animators_[i];
    if (a->awoken() && a->enabled && a->gameObject()->activeInHierarchy()) a->Advance(dt);
  }
}

void Scene::QueueBuildStep(std::function<void()> step) {
  build_steps_.push_back(std::move(step));
}

// Steps queued by a running step count towards the same call, so n = SIZE_MAX drains them too.
bool Scene::RunBuildSteps(std::size_t n) {
  for (std::size_t i = 0; i < n && !build_steps_.empty(); ++i) {
    // Popped first: a step may queue further steps behind the others.
    std::function<void()> step = std::move(build_steps_.front());
    build_steps_.pop_front();
    step();
    ++build_steps_done_;
  }
  return build_steps_.empty();
}

PhysicsWorld& Scene::physics() {
  if (!physics_) physics_ = std::make_unique<PhysicsWorld>();
  return *physics_;
}

void Scene::BringToFront(GameObject* root) {
  if (!root || root->parent()) return;
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [root](const std::unique_ptr<GameObject>& o) { return o.get() == root; });
  // The others keep their order: bringing A forward in A, B, C gives B, C, A. Component order is
  // untouched, so updates run as before.
  if (it != objects_.end()) std::rotate(it, it + 1, objects_.end());
}

std::vector<std::unique_ptr<GameObject>> Scene::ReleaseSurvivors() {
  auto survives = [](const GameObject* o) {
    // A child survives through a marked ancestor, so a marked object takes its subtree along.
    for (; o; o = o->parent())
      if (o->dontDestroyOnLoad) return true;
    return false;
  };
  std::vector<std::unique_ptr<GameObject>> out;
  for (auto& o : objects_)
    if (survives(o.get())) out.push_back(std::move(o));
  // Moving out left null slots in objects_; they go before anything walks the list again.
  objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
  // Decides by the object a component sits on, and is applied to each list of bare pointers below,
  // so that this scene keeps none to an object it no longer owns.
  auto gone = [&](Component* c) {
    for (auto& o : out)
      if (c->gameObject() == o.get()) return true;
    return false;
  };
  components_.erase(std::remove_if(components_.begin(), components_.end(), gone),
                    components_.end());
  waiting_start_.erase(std::remove_if(waiting_start_.begin(), waiting_start_.end(), gone),
                       waiting_start_.end());
  updating_.erase(std::remove_if(updating_.begin(), updating_.end(), gone), updating_.end());
  animators_.erase(
      std::remove_if(animators_.begin(), animators_.end(), [&](Animator* a) { return gone(a); }),
      animators_.end());
  buttons_.erase(
      std::remove_if(buttons_.begin(), buttons_.end(), [&](Button* b) { return gone(b); }),
      buttons_.end());
  // Tasks owned by a survivor end here, since Adopt takes over objects and components but no
  // tasks. The owner is dereferenced, so it must not be null.
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                              [&](const RunningTask& t) { return gone(t.owner); }),
               tasks_.end());
  return out;
}

void Scene::Adopt(std::unique_ptr<GameObject> object) {
  object->scene_ = this;
  for (auto& c : object->components_) {
    Component* raw = c.get();
    Register(raw);  // a new place in this scene's creation order
    // The flags came along with the component, so it goes on at the stage it had reached: Awake
    // and Start are not run again, and one not yet awoken joins neither list.
    if (raw->awoken_ && !raw->started_) InsertInOrder(waiting_start_, raw);
    if (raw->started_ && raw->has_update_) InsertInOrder(updating_, raw);
  }
  objects_.push_back(std::move(object));
}

// --- SceneManager ----------------------------------------------------------------

namespace {
struct SceneState {
  std::map<int, SceneManager::Builder> registry;
  std::unique_ptr<Scene> active;
  std::unique_ptr<Scene> persistent;
  // -1 means that no load is pending.
  int pending_sync = -1;
  std::unique_ptr<AsyncOperation> op;
  std::unique_ptr<Scene> loading;    // built in the background, not yet activated
  std::unique_ptr<Scene> suspended;  // set aside while another scene runs
  SceneManager::TextPreparer text_preparer;
  std::size_t components_prepared = 0;  // of `loading`, the labels among them laid out
};
SceneState& S() {
  static SceneState s;
  return s;
}

// The scene with its builder run; the steps the builder queued are left to the caller.
std::unique_ptr<Scene> StartBuild(int index) {
  auto it = S().registry.find(index);
  if (it == S().registry.end()) {
    Log::Write("Scene " + std::to_string(index) + " is not registered");
    return nullptr;
  }
  auto scene = std::make_unique<Scene>(index);
  it->second(*scene);
  return scene;
}

std::unique_ptr<Scene> Build(int index) {
  auto scene = StartBuild(index);
  if (scene) scene->RunBuildSteps(SIZE_MAX);
  return scene;
}

void Swap(std::unique_ptr<Scene> next) {
  auto& s = S();
  // A failed build leaves the running scene in place.
  if (!next) return;
  if (!s.persistent) {
    s.persistent = std::make_unique<Scene>(-1);
    s.persistent->Activate();
  }
  if (s.active) {
    // Survivors must leave before the reset below, which destroys whatever the old scene still
    // owns.
    for (auto& o : s.active->ReleaseSurvivors()) s.persistent->Adopt(std::move(o));
  }
  // Reset on its own line, so that active() is null while the old scene is torn down and does not
  // yet name the new one.
  s.active.reset();
  s.active = std::move(next);
  // Activated after it is stored, so that an Awake calling active() finds its own scene.
  s.active->Activate();
}

// The labels the loading scene gained since the last call, laid out ahead of their drawing.
void PrepareNewLabels() {
  auto& s = S();
  const std::vector<Component*>& components = s.loading->components();
  // The index moves on even with no preparer set, so a preparer installed midway gets just the
  // labels that come later.
  for (std::size_t& i = s.components_prepared; i < components.size(); ++i)
    if (s.text_preparer)
      if (auto* label = dynamic_cast<const Text*>(components[i])) s.text_preparer(*label);
}

// One frame of a background load: the builder, then kBuildStepsPerFrame steps a frame, each
// frame's new labels laid out; once every step has run, the activation on a later frame, when
// it is allowed.
void ContinueBackgroundLoad() {
  auto& s = S();
  AsyncOperation& op = *s.op;
  if (!s.loading) {
    s.loading = StartBuild(op.buildIndex);
    if (!s.loading) {
      op.isDone = true;  // nothing to load; the log says why
      return;
    }
  } else if (s.loading->buildStepsLeft() > 0) {
    s.loading->RunBuildSteps(SceneManager::kBuildStepsPerFrame);
  } else if (op.allowSceneActivation) {
    // The operation is finished before Swap and not touched after it: an Awake in the new scene
    // may call LoadSceneAsync, which destroys this operation.
    op.progress = 1.0f;
    op.isDone = true;
    Swap(std::move(s.loading));
    return;
  }
  PrepareNewLabels();
  const auto done = static_cast<float>(s.loading->buildStepsDone());
  const auto all = done + static_cast<float>(s.loading->buildStepsLeft());
  // With 6 queued steps, progress is 0 on the builder's frame, then 0.3, 0.6 and 0.9, and the
  // scene is activated on the fifth frame if allowed. A step that queues more raises the total, so
  // progress can fall.
  op.progress = all > 0 ? 0.9f * done / all : 0.9f;
}
}  // namespace

void SceneManager::Register(int build_index, Builder builder) {
  S().registry[build_index] = std::move(builder);
}
void SceneManager::ClearRegistry() {
  S().registry.clear();
}

void SceneManager::LoadScene(int build_index) {
  // A second call before the next frame replaces the first.
  S().pending_sync = build_index;
}

AsyncOperation* SceneManager::LoadSceneAsync(int build_index) {
  auto& s = S();
  // The manager owns the operation: the returned pointer dies with the next LoadSceneAsync, a
  // Resume that brings a scene back, or Shutdown. A load still under way is dropped.
  s.op = std::make_unique<AsyncOperation>();
  s.op->buildIndex = build_index;
  s.loading.reset();
  s.components_prepared = 0;
  return s.op.get();
}

void SceneManager::SetTextPreparer(TextPreparer preparer) {
  S().text_preparer = std::move(preparer);
}

Scene* SceneManager::active() {
  return S().active.get();
}
int SceneManager::activeBuildIndex() {
  return S().active ? S().active->buildIndex() : -1;
}

Scene* SceneManager::persistent() {
  return S().persistent.get();
}

void SceneManager::BeginFrame() {
  auto& s = S();
  if (s.pending_sync >= 0) {
    int index = s.pending_sync;
    // Cleared before the swap, so that a LoadScene from an Awake of the new scene is kept for the
    // next frame.
    s.pending_sync = -1;
    Swap(Build(index));
    // A background load makes no progress on a frame that swaps at once.
    return;
  }
  if (s.op && !s.op->isDone) ContinueBackgroundLoad();
}

Scene* SceneManager::LoadNow(int build_index) {
  // For an index that is not registered the swap does nothing, and the scene returned is the one
  // that was already running.
  Swap(Build(build_index));
  return S().active.get();
}

// The registered builders and the text preparer are kept, so scenes can be loaded again
// afterwards.
void SceneManager::Shutdown() {
  auto& s = S();
  s.loading.reset();
  s.active.reset();
  s.suspended.reset();
  s.persistent.reset();
  s.op.reset();
  s.pending_sync = -1;
}

bool SceneManager::Suspend() {
  auto& s = S();
  if (!s.active || s.suspended || s.pending_sync >= 0 || (s.op && !s.op->isDone)) return false;
  // active() is null from here until another scene is loaded or Resume is called.
  s.suspended = std::move(s.active);
  return true;
}

void SceneManager::Resume() {
  auto& s = S();
  if (!s.suspended) return;
  // Loads asked for by the scene being dropped are cancelled, or they would replace the one
  // brought back.
  s.pending_sync = -1;
  s.op.reset();
  s.loading.reset();
  // No survivors are collected here: objects marked dontDestroyOnLoad in the dropped scene go with
  // it.
  s.active.reset();
  // Moved back without Activate, since the scene's components kept their flags and lists while it
  // was set aside.
  s.active = std::move(s.suspended);
  // Its camera shows the world again.
  if (auto* camera = s.active->FindComponentOfType<Camera>()) camera->MakeMain();
}

Scene* SceneManager::suspended() {
  return S().suspended.get();
}

}  // namespace engine
