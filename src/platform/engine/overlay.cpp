/*
 * Keeps one overlay scene and a separate shown flag for the whole program. The scene is built on
 * first request and survives hiding; showing the overlay does not build it, so the flag can be set
 * while there is still no scene to draw.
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
    o.scene->Activate();
  }
  return *o.scene;
}

Scene* Overlay::get() {
  return O().scene.get();
}

Scene* Overlay::shown() {
  return O().shown ? O().scene.get() : nullptr;
}

void Overlay::Show(bool shown) {
  O().shown = shown;
}

bool Overlay::isShown() {
  return O().shown;
}

void Overlay::HideIfIdle() {
  // Without a scene no screen is found, so this hides the overlay too.
  if (!TopScreenCanvas()) Show(false);
}

const GameObject* Overlay::TopScreenCanvas() {
  const GameObject* top = nullptr;
  if (const Scene* overlay = get())
    for (const auto& o : overlay->objects()) {
      if (o->parent() || !o->activeSelf() || !o->GetComponent<Canvas>()) continue;
      for (const GameObject* screen : o->children())
        if (screen->activeSelf()) {
          top = o.get();  // drawn in this order: a later canvas lies over an earlier one
          // Leaves only the inner loop: the search goes on, and the last matching canvas wins.
          break;
        }
    }
  return top;
}

void Overlay::Reset() {
  O().scene.reset();
  O().shown = false;
}

}  // namespace engine
