#include "screens/back_key.h"

#include "platform/engine/input.h"
#include "platform/engine/notice.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"

namespace {

// The control could be pressed by the pointer now: interactable, and a press at its centre would
// go to it (the press rule: shown, not covered, not leaving).
bool Pressable(engine::Button& back) {
  engine::GameObject* object = back.gameObject();
  if (!back.interactable || !back.enabled || !object->activeInHierarchy()) return false;
  engine::Scene* scene = engine::SceneManager::active();
  if (!scene) return false;
  const engine::Vec3 at = object->transform.position();
  return engine::ControlUnder(*scene, {at.x, at.y}) == object;
}

}  // namespace

void BackKey::Update() {
  if (!engine::Input::GetBackDown()) return;
  // The card and the overlay come first (see the header); they take Escape themselves.
  if (engine::Notices::Current() != nullptr || engine::Overlay::isShown()) return;
  for (const Panel& panel : panels) {
    if (!panel.open || !panel.open()) continue;
    engine::Input::TakeBackDown();
    if (panel.back && Pressable(*panel.back)) panel.back->Click();
    return;
  }
}
