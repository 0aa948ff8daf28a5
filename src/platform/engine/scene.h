#pragma once
// Scenes: a set of objects built by a registered builder, keyed by build index. Loading replaces
// the running scene (objects marked dontDestroyOnLoad survive). A background load builds the next
// scene a fixed number of build steps a frame (so a run does the same on any machine), reports
// the share done times 0.9 as its progress, and stops there while its activation is held. The
// scene is activated (Awake, OnEnable) on the frame after its last step once allowed.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/task.h"

namespace engine {

class Animator;
class Button;
class PhysicsWorld;
class Scene;
class Text;

// An object template: builds one object (with children and components) under `parent`.
// A template that builds its object inactive comes out inactive; its components' Awake then runs
// at the first activation.
using Prefab = std::function<GameObject*(Scene& scene, GameObject* parent)>;

class Scene {
 public:
  explicit Scene(int build_index);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  int buildIndex() const { return build_index_; }

  // Creates an object; `active` is its own flag. Objects of a scene being built are awoken when
  // the scene is activated; in a running scene an active object's components wake at once.
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr, bool active = true);
  // Copies a template into the scene.
  GameObject* Instantiate(const Prefab& prefab, GameObject* parent = nullptr);

  // The first object of that name, in creation order; null when there is none.
  GameObject* Find(std::string_view name) const;
  // The first component of that type name (see Component::TypeName), in creation order.
  Component* FindComponent(std::string_view type_name) const;
  template <class T>
  T* FindComponentOfType() const {
    for (auto* c : components_)
      if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
  const std::vector<Component*>& components() const { return components_; }
  // The scene's buttons, in creation order: kept as they are made, so that what asks after every
  // button (the drawer greying the ones that cannot be pressed) need not look at every component.
  const std::vector<Button*>& buttons() const { return buttons_; }

  // Moves a root object after every other: drawn over them and hit first (a screen of the
  // overlay opened over another made after it).
  void BringToFront(GameObject* root);

  // Reserve room so that templates copied during play do not grow the lists.
  void Reserve(std::size_t objects, std::size_t components);

  // --- driven by the runner, in the order of one frame ---
  void Activate();  // Awake then OnEnable for everything active, in creation order
  bool activated() const { return activated_; }
  void RunStarts();   // Start for components that have not started
  void RunUpdates();  // Update in creation order
  void RunTasks();    // resume every task once, in start order
  void RunAnimators(float dt);
  PhysicsWorld& physics();  // created on first use
  bool hasPhysics() const { return physics_ != nullptr; }

  // --- used by components and objects ---
  void StartTask(Component* owner, Task task);
  std::size_t runningTasks() const;
  void Register(Component* component);
  // Moves a surviving object (and its subtree) into this scene.
  void Adopt(std::unique_ptr<GameObject> object);
  std::vector<std::unique_ptr<GameObject>> ReleaseSurvivors();
  void WakeIfNeeded(GameObject* object);

  // --- building in steps, so that a background load can spread the work over frames ---
  // Queues a step of the scene's construction (objects, sounds, ...), run after the steps queued
  // before it. A load at once runs every step before the scene is activated.
  void QueueBuildStep(std::function<void()> step);
  // Runs at most `n` queued steps, in order; true when none is left.
  bool RunBuildSteps(std::size_t n);
  std::size_t buildStepsDone() const { return build_steps_done_; }
  std::size_t buildStepsLeft() const { return build_steps_.size(); }

 private:
  struct RunningTask {
    Component* owner;
    Task task;
    std::uint64_t last_frame;
  };

  int build_index_;
  bool activated_ = false;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> components_;
  // The frame walks these two short lists, not every component of the scene (most are images and
  // labels with no Update, many on hidden panels). Both stay in creation order.
  std::vector<Component*> waiting_start_;  // awoken, not started yet
  std::vector<Component*> updating_;       // started, with an Update of their own
  std::vector<Animator*> animators_;
  std::vector<Button*> buttons_;
  std::vector<RunningTask> tasks_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::uint32_t next_order_ = 0;
  int deferring_ = 0;  // > 0 while a template is being copied: wake when it is complete
  std::deque<std::function<void()>> build_steps_;
  std::size_t build_steps_done_ = 0;
  void WakeSubtree(GameObject* object);
  void Awaken(Component* c);
};

class AsyncOperation {
 public:
  float progress = 0;
  bool allowSceneActivation = true;
  bool isDone = false;
  int buildIndex = -1;
};

class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;
  static void Register(int build_index, Builder builder);
  static void ClearRegistry();
  // Replaces the running scene at the start of the next frame.
  static void LoadScene(int build_index);
  // Builds the scene over the next frames; see the comment at the top.
  static AsyncOperation* LoadSceneAsync(int build_index);
  // Build steps a background load runs in one frame.
  static constexpr std::size_t kBuildStepsPerFrame = 2;
  // Lays out a label of a scene loading in the background, in the frame that built it, so that
  // its first drawing finds it ready. A backend that draws text installs it (null: none).
  // Headless there is none; a load still takes the same frames.
  using TextPreparer = std::function<void(const Text& label)>;
  static void SetTextPreparer(TextPreparer preparer);
  static Scene* active();
  static int activeBuildIndex();
  // The scene that holds the objects that survived earlier loads (null before the first load).
  static Scene* persistent();
  // Used by the runner at the start of each frame: performs a pending swap.
  static void BeginFrame();
  // Loads a scene at once (start-up and tests); returns it, activated.
  static Scene* LoadNow(int build_index);
  // Drops every scene (end of program, tests).
  static void Shutdown();

  // Sets the running scene aside, whole and as it stands (its objects, tasks, animators and
  // physics wait), so that another scene can run meanwhile: a run watched again plays in a scene
  // of its own. False when there is nothing to set aside, one is set aside already, or a load is
  // under way. Resume drops whatever scene runs then and brings the one set aside back.
  static bool Suspend();
  static void Resume();
  static Scene* suspended();
};

}  // namespace engine
