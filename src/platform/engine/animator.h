#pragma once
// Animation controllers: named parameters (triggers, integers, bools), states that play clips,
// transitions that fire on conditions, and events at times of a clip that call the operation the
// scene bound to them.
//
// A trigger stays set until a transition that tests it is taken (which consumes it) or it is
// reset. Each frame, after the tasks, every animator active in hierarchy first takes at most one
// transition, then advances its state's clip by the frame time, applies the clip's tracks and
// fires the events it passed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine {

class GameObject;

enum class AnimProperty {
  PositionX,  // local position
  PositionY,
  Scale,                // uniform local scale
  Rotation,             // local rotation, degrees
  GroupAlpha,           // CanvasGroup.alpha
  GroupBlocksRaycasts,  // CanvasGroup.blocksRaycasts: > 0.5 takes the pointer
  GroupInteractable,    // CanvasGroup.interactable: > 0.5 its controls take presses
  GroupModal,           // CanvasGroup.modal: > 0.5 takes every press over it
  ImageAlpha,           // Image.color.a
  TextAlpha,            // Text.color.a
  Active,               // > 0.5 shows, otherwise hides
  CameraZoom,           // Camera.zoom
};

struct Keyframe {
  float time;
  float value;
};

struct AnimTrack {
  GameObject* target = nullptr;
  AnimProperty property = AnimProperty::PositionX;
  std::vector<Keyframe> keys;  // sorted by time; linear between keys, smoothstep when eased
  bool eased = true;
  float Sample(float t) const;
};

struct AnimEvent {
  float time = 0;
  std::function<void()> call;
};

struct AnimClip {
  std::string name;
  float length = 0;
  bool loop = false;
  std::vector<AnimTrack> tracks;
  std::vector<AnimEvent> events;
};

enum class ParamKind { Trigger, Bool, Int };

struct AnimCondition {
  enum class Test { Trigger, True, False, Equals, NotEqual, Greater, Less };
  std::string param;
  Test test = Test::Trigger;
  int value = 0;
};

struct AnimTransition {
  int from = -1;  // state index; -1 = from any state (never to the state it is in)
  int to = 0;
  std::vector<AnimCondition> conditions;
  bool hasExitTime = false;  // also requires the current clip to have played to its end
};

class Animator : public Component {
 public:
  std::string_view TypeName() const override { return "Animator"; }

  // --- built by the scene ---
  int AddState(std::string name, std::shared_ptr<AnimClip> clip);
  void AddParameter(std::string name, ParamKind kind);
  void AddTransition(AnimTransition transition);
  void SetDefaultState(int state);

  // --- used by the game ---
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name) const;
  bool IsTriggerSet(std::string_view name) const;
  bool HasParameter(std::string_view name) const;

  const std::string& currentStateName() const;
  float stateTime() const { return time_; }

  // --- driven by the scene, once per frame ---
  void Advance(float dt);
  void Awake() override;

 private:
  struct Param {
    std::string name;
    ParamKind kind;
    int value = 0;  // trigger/bool: 0 or 1
  };
  struct State {
    std::string name;
    std::shared_ptr<AnimClip> clip;
  };
  Param* FindParam(std::string_view name);
  const Param* FindParam(std::string_view name) const;
  bool ConditionsHold(const AnimTransition& t) const;
  void Enter(int state);
  void Apply(float t);

  std::vector<Param> params_;
  std::vector<State> states_;
  std::vector<AnimTransition> transitions_;
  int default_ = 0;
  int current_ = -1;
  float time_ = 0;
  bool fired_start_events_ = false;
};

}  // namespace engine
