#pragma once
// Feedback that the scenes bind to what the game already does: they read the game's fields and
// animate art, and never change the game. Each plays by itself once started, like an engine's
// particle effects and UI tweens.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/animator.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

class GameManager;
class MenuManager;

namespace feedback {

// Remembers how many hearts had been lost by the last tap the dial showed, so that a tap effect
// can tell a hit from a miss: the game counts every miss before it shows the tap's effect.
class TapTally : public engine::Component {
 public:
  std::string_view TypeName() const override { return "TapTally"; }
  GameManager* gm = nullptr;
  int lostHearts = 0;
  void Start() override;
  void Update() override;
  // True when the tap just judged was a miss; remembers it.
  bool TakeMiss();
};

// A quick scale kick, played each time Kick() is called.
class Punch : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Punch"; }
  float amount = 0.32f;
  float duration = 0.3f;
  void Kick();
  void Update() override;
  bool playing() const { return t_ < duration; }

 private:
  void Apply();
  float t_ = 1e9f;
};

// On each tap effect of the dial: shows the hit burst or the miss flash, and kicks the pin
// counter on a hit.
class TapFeedback : public engine::Component {
 public:
  std::string_view TypeName() const override { return "TapFeedback"; }
  TapTally* tally = nullptr;
  engine::GameObject* hit = nullptr;
  engine::GameObject* miss = nullptr;
  Punch* counter = nullptr;
  bool lastWasMiss = false;
  void OnEnable() override;
};

// Parts that fly out from the centre of their object and fade, once each time it is shown.
class Sparks : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Sparks"; }
  std::vector<engine::GameObject*> parts;
  std::vector<engine::Vec2> directions;  // reference units travelled over the duration
  float duration = 0.45f;
  void OnEnable() override;
  void Update() override;

 private:
  void Apply();
  float t_ = 0;
};

// A red flash: images that light up at once and fade, with the object swelling a little; once
// each time it is shown.
class Flash : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Flash"; }
  float duration = 0.5f;
  // At build time: the image and its opacity at full flash.
  void Add(engine::Image* image);
  void OnEnable() override;
  void Update() override;

 private:
  void Apply();
  float t_ = 0;
  std::vector<engine::Image*> images_;
  std::vector<float> alpha_;
};

// Shows a word that agrees with the number in another label: "1 pin", "2 pins".
class PinWord : public engine::Component {
 public:
  std::string_view TypeName() const override { return "PinWord"; }
  engine::Text* count = nullptr;
  std::string one = "pin";
  std::string many = "pins";
  void Start() override { Refresh(); }
  void Update() override { Refresh(); }
  void Refresh();

 private:
  engine::Text* own_ = nullptr;
};

// A gentle loop: an offset up and down, a scale that breathes, or an opacity that twinkles.
class Bob : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Bob"; }
  float height = 0.08f;  // local units at full swing
  float period = 2.6f;   // seconds
  // The bob fades in while this is active in hierarchy and out otherwise (null: always on).
  engine::GameObject* while_shown = nullptr;
  void Update() override;

 private:
  float weight_ = 0;
  double phase_ = 0;
};

class Breathe : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Breathe"; }
  float amount = 0.035f;
  float period = 1.8f;
  void Update() override;
  void OnDisable() override;

 private:
  double phase_ = 0;
};

class Twinkle : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Twinkle"; }
  std::vector<engine::Image*> images;
  // The stars glint while this is active in hierarchy and fade out otherwise (null: always).
  engine::GameObject* while_shown = nullptr;
  // Where the stars sit: they keep to this object's place and scale (null: their own).
  engine::GameObject* follow = nullptr;
  void Start() override;
  void Update() override;

 private:
  void Follow();  // to `follow`'s place and scale
  std::vector<float> base_, rate_, phase_;
  double time_ = 0;
  float weight_ = 1;
};

// A "new" badge on a menu button that the last win brought: it pops in after the scene has
// faded up, stays a few seconds, and goes. Shown only while the count of chests opened is the
// one that brought its button.
class NewMark : public engine::Component {
 public:
  std::string_view TypeName() const override { return "NewMark"; }
  GameManager* gm = nullptr;
  int opened = 0;  // the stat_chestsOpened at which the button first appears
  float delay = 0.6f, pop = 0.35f, hold = 4.0f, fade = 0.6f;
  void Start() override;
  void Update() override;

 private:
  float t_ = 0;
};

// Pops a sparkle each time the coin counter's target rises (a coin token has arrived): the
// parts take turns, each growing, turning and fading where it stands.
class CounterSparkle : public engine::Component {
 public:
  std::string_view TypeName() const override { return "CounterSparkle"; }
  GameManager* gm = nullptr;
  std::vector<engine::GameObject*> parts;
  float duration = 0.45f;
  void Start() override;
  void Update() override;

 private:
  float last_ = 0;
  std::size_t next_ = 0;
  std::vector<float> age_;
};

// Tells the menu's controller whether the coin counter shows its target yet, so that the fade
// back to the menu can wait for it.
class CounterShown : public engine::Component {
 public:
  std::string_view TypeName() const override { return "CounterShown"; }
  GameManager* gm = nullptr;
  engine::Animator* animator = nullptr;
  void Update() override;
};

// A button held down sinks onto its lip, as a key does, and comes back up when let go. Its shadow
// and lip stay; a button inside it (a part with its own Button) is left alone.
class PressLook : public engine::Component {
 public:
  std::string_view TypeName() const override { return "PressLook"; }
  engine::Button* button = nullptr;     // null: the object's own
  engine::GameObject* shade = nullptr;  // shown while held (may be null)
  float sink = 8;                       // reference units: the depth of the lip
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  void Apply(float offset);
  float applied_ = 0;
};

// A switch on a settings row: its knob slides to the right and lights up while `isOn` says so,
// and the row's state label reads "On" or "Off".
class SwitchLook : public engine::Component {
 public:
  std::string_view TypeName() const override { return "SwitchLook"; }
  std::function<bool()> isOn;
  engine::GameObject* knob = nullptr;
  engine::Image* track = nullptr;
  engine::Text* state = nullptr;
  float centre = 0;   // the track's middle, in the row's units
  float travel = 40;  // the knob's offset either side of the middle
  engine::Color onColor, offColor;
  void Start() override { Refresh(); }
  void Update() override { Refresh(); }
  void Refresh();

 private:
  int shown_ = -1;
};

}  // namespace feedback
