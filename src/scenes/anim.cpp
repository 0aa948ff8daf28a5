/*
 * Assembles animation clips and the transitions between their states. Each chained call appends
 * tracks or an event to one engine clip held by shared pointer, so a copied Clip goes on building
 * the same clip, and a copy keeps it alive after the temporary that began the chain is gone.
 * Showing, hiding, fading and leaving all come down to Track with a few keys.
 */
#include "scenes/anim.h"

#include <utility>

namespace anim {

Clip::Clip(std::string name, float length, bool loop) : clip(std::make_shared<engine::AnimClip>()) {
  clip->name = std::move(name);
  clip->length = length;
  clip->loop = loop;
}

Clip& Clip::Track(GameObject* target, AnimProperty property,
                  std::initializer_list<engine::Keyframe> keys, bool eased) {
  engine::AnimTrack track;
  track.target = target;
  track.property = property;
  track.keys = keys;
  track.eased = eased;
  clip->tracks.push_back(std::move(track));
  return *this;
}

// Steps, not ramps: a show or hide happens at one instant.
Clip& Clip::Show(GameObject* target, float at) {
  Track(target, AnimProperty::GroupInteractable, {{0, 1}}, false);
  if (at <= 0) return Track(target, AnimProperty::Active, {{0, 1}}, false);
  // For at = 0.5 the target stays hidden up to 0.4995 and is active at 0.5. The interactable track
  // above is on from time 0 regardless.
  return Track(target, AnimProperty::Active, {{0, 0}, {at * 0.999f, 0}, {at, 1}}, false);
}

Clip& Clip::HideAt(GameObject* target, float at) {
  if (at <= 0) return Track(target, AnimProperty::Active, {{0, 0}}, false);
  return Track(target, AnimProperty::Active, {{0, 1}, {at * 0.999f, 1}, {at, 0}}, false);
}

Clip& Clip::Fade(GameObject* target, float from, float to, float t0, float t1) {
  Track(target, AnimProperty::GroupAlpha, {{t0, from}, {t1, to}});
  // A fade from 1 to 0 over 0.2 to 0.5 stops presses at 0.2, not at 0.5. Equal opacities take the
  // other branch, as a fade in does.
  if (to < from) return Leave(target, t0);
  return Track(target, AnimProperty::GroupInteractable, {{0, 1}}, false);
}

Clip& Clip::Leave(GameObject* target, float at) {
  // With `at` = 0 the three keys below would fall on one instant with different values, hence a
  // single key.
  if (at <= 0) return Track(target, AnimProperty::GroupInteractable, {{0, 0}}, false);
  return Track(target, AnimProperty::GroupInteractable, {{0, 1}, {at * 0.999f, 1}, {at, 0}}, false);
}

Clip& Clip::Cover(GameObject* target) {
  return Track(target, AnimProperty::GroupModal, {{0, 1}}, false);
}

Clip& Clip::Event(float at, std::function<void()> call) {
  // Whatever `call` captures must live as long as the clip can still play.
  clip->events.push_back(engine::AnimEvent{at, std::move(call)});
  return *this;
}

AnimCondition Trigger(std::string name) {
  return AnimCondition{std::move(name), AnimCondition::Test::Trigger, 0};
}
AnimCondition IsTrue(std::string name) {
  return AnimCondition{std::move(name), AnimCondition::Test::True, 0};
}
AnimCondition IsFalse(std::string name) {
  return AnimCondition{std::move(name), AnimCondition::Test::False, 0};
}
AnimCondition Equals(std::string name, int value) {
  return AnimCondition{std::move(name), AnimCondition::Test::Equals, value};
}

void Go(engine::Animator* animator, int from, int to, std::vector<AnimCondition> conditions,
        bool exit_time) {
  engine::AnimTransition t;
  t.from = from;
  t.to = to;
  t.conditions = std::move(conditions);
  t.hasExitTime = exit_time;
  animator->AddTransition(std::move(t));
}

void After(engine::Animator* animator, int from, int to) {
  Go(animator, from, to, {}, true);
}

}  // namespace anim
