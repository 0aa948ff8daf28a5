/*
 * Runs a frame as a fixed sequence over the active scene, the persistent one and the overlay, and
 * turns pointer presses into button clicks and slider moves. Frame hands over to a driver when one
 * is set; the driver must step the game through RunFrame, because Frame would call the driver
 * again. The pressed widget is kept in g_ui from press to release, while posted events, observers
 * and the driver live in H().
 */
#include "platform/engine/runner.h"

#include <utility>
#include <vector>

#include "platform/engine/completions.h"
#include "platform/engine/input.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/physics.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"

namespace engine {
namespace {
// A press can last many frames, so the widget it began on is remembered here, with the scene it
// was dispatched for.
struct UiState {
  const Scene* scene = nullptr;
  Button* pressed_button = nullptr;
  Slider* pressed_slider = nullptr;
};
UiState g_ui;

struct Hooks {
  std::vector<std::function<void()>> ui_events;
  std::vector<std::function<void()>> running;  // the frame's UI events, swapped out to run
  std::vector<std::pair<std::uint64_t, std::function<void()>>> observers;
  std::uint64_t next_observer = 1;
  std::function<void(float)> driver;
};
Hooks& H() {
  static Hooks h;
  return h;
}

void RunUiEvents() {
  auto& h = H();
  if (h.ui_events.empty()) return;
  // An event posted by a running event lands in the emptied list and waits for the next frame.
  // Looping over ui_events itself would let that push move the vector under the loop.
  h.running.swap(h.ui_events);
  for (auto& event : h.running) event();
  h.running.clear();
}

void NotifyObservers() {
  auto& h = H();
  // By index: an observer may remove itself (its scene ends) while it is told.
  for (std::size_t i = 0; i < h.observers.size(); ++i) {
    // Copied, because an observer that removes itself destroys the stored function while its body
    // is still running.
    std::function<void()> observer = h.observers[i].second;
    if (observer) observer();
  }
}

bool UnderCanvas(const GameObject* o) {
  for (; o; o = o->parent())
    if (o->GetComponent<Canvas>()) return true;
  return false;
}

// One group on the object or above it that is faded out or does not block raycasts is enough to
// take the object out of the hit test.
bool GroupsLetThrough(const GameObject* o) {
  for (; o; o = o->parent())
    if (auto* g = o->GetComponent<CanvasGroup>())
      if (!g->blocksRaycasts || g->alpha <= 0.001f) return false;
  return true;
}

// The topmost pointer target under `p`: the last object in drawing order (parents before children,
// siblings in order) that is a raycast target, left in `top` (untouched when nothing is hit).
void HitTest(GameObject* o, Vec2 p, GameObject*& top) {
  // An object switched off hides its whole subtree from the pointer.
  if (!o->activeSelf()) return;
  bool target = false;
  if (auto* img = o->GetComponent<Image>()) target = img->raycastTarget;
  // A button or slider takes the pointer even when its image has raycastTarget off.
  if (o->GetComponent<Button>() || o->GetComponent<Slider>()) target = true;
  if (target && RectContains(*o, p) && GroupsLetThrough(o)) top = o;
  // Children are tested after their parent, so a hit on one replaces the parent in `top`.
  for (auto* child : o->children()) HitTest(child, p, top);
}

GameObject* TopTarget(Scene& scene, Vec2 p) {
  GameObject* top = nullptr;
  for (auto& o : scene.objects())
    if (!o->parent() && o->activeSelf() && UnderCanvas(o.get())) HitTest(o.get(), p, top);
  return top;
}

// --- the overlay: hit-tested before the scene while shown -----------------------------------
GameObject* TopTargetWithOverlay(Scene& scene, Vec2 p) {
  Scene* overlay = Overlay::shown();
  if (overlay && overlay != &scene)
    if (GameObject* top = TopTarget(*overlay, p)) return top;
  return TopTarget(scene, p);
}
// --- end of the overlay ---------------------------------------------------------------------

void SlideTo(Slider* s, Vec2 p) {
  // Local x runs from -w/2 to w/2: at width 200, x = 50 gives t = 150 / 200 = 0.75, and a slider
  // from 0 to 10 is set to 7.5. Positions past either end are clamped, and a slider without width
  // goes to minValue.
  Vec2 local = s->gameObject()->transform.WorldToLocal(p);
  float w = s->transform().size.x;
  float t = w > 0 ? (local.x + w / 2) / w : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  s->SetValue(s->minValue + t * (s->maxValue - s->minValue));
}
}  // namespace

GameObject* TopPointerTarget(Scene& scene, Vec2 p) {
  return TopTargetWithOverlay(scene, p);
}

void DispatchUiEvents(Scene& scene) {
  // A press begun under another scene is forgotten, as its widget may be gone with that scene.
  if (g_ui.scene != &scene) g_ui = UiState{&scene};
  Vec2 p = Input::pointerPosition();
  bool pressed_now = Input::GetPointerDown() && !Input::tapOnlyThisFrame();
  if (pressed_now) {
    g_ui.pressed_button = nullptr;
    g_ui.pressed_slider = nullptr;
    for (GameObject* o = TopTargetWithOverlay(scene, p); o; o = o->parent()) {
      if (auto* b = o->GetComponent<Button>()) {
        if (b->interactable && b->enabled) {
          g_ui.pressed_button = b;
          b->pressed = true;
          if (b->takesPress) Input::ConsumePointerDown();
        }
        // The first button on the way up ends the search even when it cannot be pressed, so its
        // press does not fall through to a widget further up.
        break;
      }
      if (auto* s = o->GetComponent<Slider>()) {
        if (s->interactable && s->enabled) g_ui.pressed_slider = s;
        break;
      }
    }
  }
  // There is no hit test here: a held slider keeps following the pointer after it has left the
  // slider, and a new press moves it in the same frame.
  if (g_ui.pressed_slider && (Input::GetPointer() || pressed_now)) SlideTo(g_ui.pressed_slider, p);
  if (Input::GetPointerUp()) {
    Button* b = g_ui.pressed_button;
    g_ui.pressed_button = nullptr;
    g_ui.pressed_slider = nullptr;
    if (b) {
      b->pressed = false;
      GameObject* o = b->gameObject();
      // The release must fall inside the button the press began on. Its state is checked again
      // because it may have been hidden, faded out or made non-interactable in between.
      if (b->interactable && o->activeInHierarchy() && RectContains(*o, p) && GroupsLetThrough(o))
        b->Click();
    }
  }
}

void Runner::PostUiEvent(std::function<void()> event) {
  H().ui_events.push_back(std::move(event));
}

std::uint64_t Runner::AddFrameObserver(std::function<void()> observer) {
  auto& h = H();
  h.observers.emplace_back(h.next_observer, std::move(observer));
  // Ids count up from 1 and are not reused, so an id already removed matches nothing.
  return h.next_observer++;
}

void Runner::RemoveFrameObserver(std::uint64_t id) {
  std::erase_if(H().observers, [id](const auto& o) { return o.first == id; });
}

void Runner::SetDriver(std::function<void(float)> driver) {
  H().driver = std::move(driver);
}

bool Runner::driven() {
  return static_cast<bool>(H().driver);
}

void Runner::Frame(float measured_dt) {
  if (H().driver) {
    // Kept alive while it runs: it may hand the frame back (SetDriver(nullptr)) from inside.
    std::function<void(float)> driver = H().driver;
    driver(measured_dt);
    return;
  }
  RunFrame(measured_dt);
}

void Runner::RunFrame(float measured_dt) {
  // Pending scene swaps happen here, before the pointers below are read. A LoadScene later in the
  // frame just records an index and leaves them valid.
  SceneManager::BeginFrame();
  Time::BeginFrame(measured_dt);
  Input::BeginFrame();
  Scene* scene = SceneManager::active();
  Scene* keep = SceneManager::persistent();
  // Without an active scene the frame ends here: no events, completions or observers run, though
  // time and input have moved on.
  if (!scene) return;
  float dt = Time::deltaTime();

  DispatchUiEvents(*scene);
  RunUiEvents();

  scene->RunStarts();
  if (keep) keep->RunStarts();
  scene->RunUpdates();
  if (keep) keep->RunUpdates();

  scene->RunTasks();
  if (keep) keep->RunTasks();

  // --- the overlay's objects (3 and 4), then the service completions, after the tasks ---
  // The overlay steps after the scenes, as it is drawn above them.
  Scene* overlay = Overlay::get();
  if (overlay) {
    overlay->RunStarts();
    overlay->RunUpdates();
    overlay->RunTasks();
  }
  Completions::Drain();
  // --- end of the overlay and completions -----------------------------------------------------

  scene->RunAnimators(dt);
  if (keep) keep->RunAnimators(dt);
  if (overlay) overlay->RunAnimators(dt);  // the overlay's animators

  // hasPhysics is asked first because physics() would create a world.
  if (scene->hasPhysics()) scene->physics().Simulate(dt);
  NotifyObservers();
}

// Frame observers stay registered through a reset; RemoveFrameObserver is what takes one out.
void Runner::Reset() {
  SceneManager::Shutdown();
  Input::Reset();
  Time::Reset();
  g_ui = UiState{};
  Overlay::Reset();
  Completions::Clear();
  H().ui_events.clear();
  H().driver = nullptr;
}

}  // namespace engine
