/*
 * Runs a state machine whose states play keyframed clips onto scene objects. The setters only
 * store parameter values; Advance reads them, takes a transition when its conditions hold, then
 * moves the clip's clock, writes the sampled tracks into their targets and calls the events it
 * passed. States are known by the index AddState returns, and transitions and the default state
 * refer to those indices unchecked, so they must name states that exist by the time Advance runs.
 */
#include "platform/engine/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace engine {

// Before the first key and after the last the end values hold. With keys (0, 0) and (2, 10), t =
// 0.5 gives u = 0.25: linear yields 2.5, eased turns u into 0.15625 and yields 1.5625.
float AnimTrack::Sample(float t) const {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    // Two keys at the same time make a jump: the first one's value holds at that time, the second
    // one's just after it.
    if (t <= keys[i].time) {
      const Keyframe& a = keys[i - 1];
      const Keyframe& b = keys[i];
      float span = b.time - a.time;
      float u = span > 0 ? (t - a.time) / span : 1;
      if (eased) u = u * u * (3 - 2 * u);
      return a.value + (b.value - a.value) * u;
    }
  }
  return keys.back().value;
}

int Animator::AddState(std::string name, std::shared_ptr<AnimClip> clip) {
  states_.push_back(State{std::move(name), std::move(clip)});
  return static_cast<int>(states_.size()) - 1;
}

// A name declared twice keeps its first kind and value.
void Animator::AddParameter(std::string name, ParamKind kind) {
  if (FindParam(name)) return;
  params_.push_back(Param{std::move(name), kind, 0});
}

void Animator::AddTransition(AnimTransition transition) {
  transitions_.push_back(std::move(transition));
}
// Read only when Advance enters the first state; a later change does not move a running animator.
void Animator::SetDefaultState(int state) {
  default_ = state;
}

// The pointer goes into params_, so it must not be kept across AddParameter, which may move the
// elements.
Animator::Param* Animator::FindParam(std::string_view name) {
  for (auto& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}
const Animator::Param* Animator::FindParam(std::string_view name) const {
  for (auto& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}

// Parameters that the controller does not declare are ignored, as an engine would (with a
// warning there); the scene declares every name the game uses.
void Animator::SetTrigger(std::string_view name) {
  if (auto* p = FindParam(name)) p->value = 1;
}
void Animator::ResetTrigger(std::string_view name) {
  if (auto* p = FindParam(name)) p->value = 0;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (auto* p = FindParam(name)) p->value = value ? 1 : 0;
}
bool Animator::GetBool(std::string_view name) const {
  auto* p = FindParam(name);
  return p && p->value != 0;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (auto* p = FindParam(name)) p->value = value;
}
int Animator::GetInteger(std::string_view name) const {
  auto* p = FindParam(name);
  return p ? p->value : 0;
}
bool Animator::IsTriggerSet(std::string_view name) const {
  auto* p = FindParam(name);
  return p && p->kind == ParamKind::Trigger && p->value != 0;
}
bool Animator::HasParameter(std::string_view name) const {
  return FindParam(name) != nullptr;
}

// The empty string is static so that a reference can be returned before the first Advance, while
// current_ is -1.
const std::string& Animator::currentStateName() const {
  static const std::string none;
  if (current_ < 0 || current_ >= static_cast<int>(states_.size())) return none;
  return states_[static_cast<std::size_t>(current_)].name;
}

void Animator::Awake() {}

// An empty list holds at once. An undeclared parameter fails the whole transition, even for a
// False or NotEqual test.
bool Animator::ConditionsHold(const AnimTransition& t) const {
  for (const auto& c : t.conditions) {
    const Param* p = FindParam(c.param);
    if (!p) return false;
    switch (c.test) {
      case AnimCondition::Test::Trigger:
      case AnimCondition::Test::True:
        if (p->value == 0) return false;
        break;
      case AnimCondition::Test::False:
        if (p->value != 0) return false;
        break;
      case AnimCondition::Test::Equals:
        if (p->value != c.value) return false;
        break;
      case AnimCondition::Test::NotEqual:
        if (p->value == c.value) return false;
        break;
      case AnimCondition::Test::Greater:
        if (p->value <= c.value) return false;
        break;
      case AnimCondition::Test::Less:
        if (p->value >= c.value) return false;
        break;
    }
  }
  return true;
}

// Entering the state already playing restarts its clip, and its events at time 0 fire again.
void Animator::Enter(int state) {
  current_ = state;
  time_ = 0;
  fired_start_events_ = false;
}

// Needs current_ to be a valid index, which Advance sees to by entering a state first.
void Animator::Apply(float t) {
  const auto& clip = states_[static_cast<std::size_t>(current_)].clip;
  if (!clip) return;
  for (const auto& track : clip->tracks) {
    GameObject* o = track.target;
    if (!o) continue;
    float v = track.Sample(t);
    switch (track.property) {
      case AnimProperty::PositionX:
        o->transform.localPosition.x = v;
        break;
      case AnimProperty::PositionY:
        o->transform.localPosition.y = v;
        break;
      case AnimProperty::Scale:
        o->transform.localScale = {v, v};
        break;
      case AnimProperty::Rotation:
        o->transform.localRotation = v;
        break;
      case AnimProperty::GroupAlpha:
        if (auto* g = o->GetComponent<CanvasGroup>()) g->alpha = v;
        break;
      case AnimProperty::GroupBlocksRaycasts:
        // Switches sample a continuous curve, so one keyed from 0 to 1 turns on just past halfway;
        // exactly 0.5 is still off.
        if (auto* g = o->GetComponent<CanvasGroup>()) g->blocksRaycasts = v > 0.5f;
        break;
      case AnimProperty::GroupInteractable:
        if (auto* g = o->GetComponent<CanvasGroup>()) g->interactable = v > 0.5f;
        break;
      case AnimProperty::GroupModal:
        if (auto* g = o->GetComponent<CanvasGroup>()) g->modal = v > 0.5f;
        break;
      case AnimProperty::ImageAlpha:
        if (auto* i = o->GetComponent<Image>()) i->color.a = v;
        break;
      case AnimProperty::TextAlpha:
        if (auto* x = o->GetComponent<Text>()) x->color.a = v;
        break;
      case AnimProperty::Active:
        // SetActive is called only on a change, not on every frame the track holds its value.
        if ((v > 0.5f) != o->activeSelf()) o->SetActive(v > 0.5f);
        break;
      case AnimProperty::CameraZoom:
        if (auto* cam = o->GetComponent<Camera>()) cam->zoom = v;
        break;
    }
  }
}

void Animator::Advance(float dt) {
  if (states_.empty()) return;
  if (current_ < 0) Enter(default_);

  // At most one transition per frame; a trigger it tests is consumed.
  for (const auto& t : transitions_) {
    // Transitions are tried in the order they were added. Barring the current state as target
    // keeps an any-state transition whose condition stays true from restarting its clip every
    // frame.
    bool from_ok = t.from == current_ || (t.from == -1 && t.to != current_);
    if (!from_ok) continue;
    if (t.hasExitTime) {
      const auto& clip = states_[static_cast<std::size_t>(current_)].clip;
      // time_ does not yet include this frame's dt, so the exit comes on the frame after the clip
      // reaches its end. For a looping clip this means the end of its first pass.
      if (clip && time_ < clip->length) continue;
    }
    if (!ConditionsHold(t)) continue;
    // Triggers are cleared only once every condition holds, so a transition that fails on another
    // condition leaves them set.
    for (const auto& c : t.conditions)
      if (c.test == AnimCondition::Test::Trigger)
        if (auto* p = FindParam(c.param)) p->value = 0;
    Enter(t.to);
    break;
  }

  // A shared_ptr copy, so the clip stays alive while its events run.
  const auto clip = states_[static_cast<std::size_t>(current_)].clip;
  if (!clip) return;
  float prev = time_;
  bool first = !fired_start_events_;
  fired_start_events_ = true;
  // Without the first-frame exception a clip of length 0 would count as finished at once and never
  // apply its pose.
  bool finished_before = !clip->loop && prev >= clip->length && !first;
  time_ += dt;
  if (finished_before) return;  // a finished clip holds its last pose and fires nothing

  float len = clip->length;
  float t = time_;
  // Only the local t wraps; time_ keeps growing. With length 2 and time_ 5, the pose is sampled at
  // 1.
  if (clip->loop && len > 0) t = std::fmod(time_, len);
  Apply(clip->loop ? t : std::min(t, len));

  // Events passed in (prev, now]; an event at time 0 fires on entering the state.
  int me = current_;
  for (const auto& e : clip->events) {
    bool hit;
    if (clip->loop && len > 0) {
      // When b < a the frame crossed the loop's end. With length 1, prev 0.9 and time_ 1.1, b is
      // 0.1: events at 0.95 and 0.05 fire, one at 0.5 does not.
      float a = std::fmod(prev, len), b = t;
      hit = (first && e.time == 0) ||
            (b >= a ? (e.time > a && e.time <= b) : (e.time > a || e.time <= b));
    } else {
      // The span excludes prev, so an event lying exactly on a frame's time fires once, not again
      // on the next frame.
      hit = (first && e.time == 0) || (e.time > prev && e.time <= time_);
    }
    if (hit && e.call) {
      e.call();
      if (current_ != me) break;  // the event changed the state
    }
  }
}

}  // namespace engine
