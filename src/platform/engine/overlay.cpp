/*
 * Keeps one scene and a shown flag in a single static state. Only scene() makes the scene; the
 * other calls cope with its absence. Show sets the flag directly, and HideIfIdle clears it once no
 * screen is open.
 */
#include "platform/engine/overlay.h"

#include <memory>

#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace engine {
namespace {
struct OverlayState {
  std::unique_ptr<Scene> scene;
  bool shown = false;
};
OverlayState& O() {
  static OverlayState o;
  return o;
}
}  // namespace

Scene& Overlay::scene() {
  auto& o = O();
  if (!o.scene) {
    o.scene = std::make_unique<Scene>(kBuildIndex);
    // Stored before it is activated, so a call to scene() during activation gets this one instead
    // of making a second.
    o.scene->Activate();
  }
  return *o.scene;
}

Scene* Overlay::get() {
  return O().scene.get();
}

namespace {
// A root canvas of the overlay with a child showing.
bool HasShowingChild(const GameObject& root) {
  for (const GameObject* child : root.children())
    if (child->activeSelf()) return true;
  return false;
}
}  // namespace

Scene* Overlay::shown() {
  Scene* overlay = O().scene.get();
  if (!overlay) return nullptr;
  if (O().shown) return overlay;
  for (const auto& o : overlay->objects()) {
    if (o->parent() || !o->activeSelf()) continue;
    const auto* canvas = o->GetComponent<Canvas>();
    // Passive canvases count only here, while the flag is off.
    if (canvas && canvas->passive && HasShowingChild(*o)) return overlay;
  }
  return nullptr;
}

void Overlay::Show(bool shown) {
  O().shown = shown;
}

bool Overlay::isShown() {
  return O().shown;
}

void Overlay::HideIfIdle() {
  // A closing screen must deactivate its object first, or it still counts as open.
  if (!TopScreenCanvas()) Show(false);
}

const GameObject* Overlay::TopScreenCanvas() {
  const GameObject* top = nullptr;
  if (const Scene* overlay = get())
    for (const auto& o : overlay->objects()) {
      const auto* canvas = o->parent() || !o->activeSelf() ? nullptr : o->GetComponent<Canvas>();
      if (!canvas || canvas->passive) continue;
      // Drawn in this order: a later canvas lies over an earlier one.
      if (HasShowingChild(*o)) top = o.get();
    }
  return top;
}

void Overlay::Reset() {
  // The pointer is null before the scene is destroyed, so get() returns null in its objects'
  // destructors.
  O().scene.reset();
  O().shown = false;
}

}  // namespace engine
