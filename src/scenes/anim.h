#pragma once
// Shorthand for building animation controllers: clips with tracks and events, and transitions
// with their conditions.
//
//   auto open = anim::Clip("DifficultyOpen", 0.25f)
//                   .Show(panel)
//                   .Fade(panel, 0, 1, 0, 0.25f)
//                   .Event(0, [mm] { mm->SetCameraToSelector(); });
//   int s = animator->AddState("DifficultyOpen", open.clip);

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/animator.h"
#include "platform/engine/object.h"

namespace anim {

using engine::AnimCondition;
using engine::AnimProperty;
using engine::GameObject;

class Clip {
 public:
  Clip(std::string name, float length, bool loop = false);
  Clip& Track(GameObject* target, AnimProperty property,
              std::initializer_list<engine::Keyframe> keys, bool eased = true);
  // Shown from `at` on (and hidden before it, when `at` > 0); its controls take presses again
  // (once faded in far enough: see the press rule in platform/engine/ui.h).
  Clip& Show(GameObject* target, float at = 0);
  // Shown until `at`, hidden from then on.
  Clip& HideAt(GameObject* target, float at);
  Clip& Hide(GameObject* target) { return HideAt(target, 0); }
  // CanvasGroup opacity from `from` to `to` over [t0, t1]. A fade out is a leave (below), from t0;
  // a fade in brings the controls back.
  Clip& Fade(GameObject* target, float from, float to, float t0, float t1);
  // The target's screen is on its way out from `at`: nothing in its group takes a press, though it
  // still covers what lies beneath.
  Clip& Leave(GameObject* target, float at = 0);
  // The target's group takes every press over it from this clip on, whatever its opacity.
  Clip& Cover(GameObject* target);
  Clip& Event(float at, std::function<void()> call);

  std::shared_ptr<engine::AnimClip> clip;
};

AnimCondition Trigger(std::string name);
AnimCondition IsTrue(std::string name);
AnimCondition IsFalse(std::string name);
AnimCondition Equals(std::string name, int value);

// A transition; from = -1 is "from any other state".
void Go(engine::Animator* animator, int from, int to, std::vector<AnimCondition> conditions,
        bool exit_time = false);
// Leaves `from` for `to` once its clip has played to its end.
void After(engine::Animator* animator, int from, int to);

}  // namespace anim
