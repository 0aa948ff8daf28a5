#pragma once
// UI widgets. Components only hold what is to be drawn; the backend draws every object that is
// active in hierarchy. UI lives under a Canvas in reference units (1080 x 1920, origin at the
// screen centre, y up); everything else is world space, seen through the Camera.

#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine {

inline constexpr float kReferenceWidth = 1080.0f;
inline constexpr float kReferenceHeight = 1920.0f;
inline constexpr Vec2 kReferenceSize{kReferenceWidth, kReferenceHeight};

// Marks the root of a UI tree. Canvases draw after the world, in creation order.
class Canvas : public Component {
 public:
  static constexpr ComponentKind kKind = ComponentKind::Canvas;
  Canvas() : Component(kKind) {}
  std::string_view TypeName() const override { return "Canvas"; }
  // On the overlay: a canvas of passing notes (a toast) rather than screens. It is drawn while a
  // child of it shows, whether or not the overlay is shown, over every screen of the overlay,
  // and never holds the overlay shown, takes Escape or counts as an open screen. Its notes
  // should take no presses.
  bool passive = false;
};

// Orthographic camera for world objects: world units are mapped at `pixelsPerUnit` reference
// units per unit at zoom 1, centred on the camera's position.
class Camera : public Component {
 public:
  static constexpr ComponentKind kKind = ComponentKind::Camera;
  Camera() : Component(kKind) {}
  std::string_view TypeName() const override { return "Camera"; }
  float pixelsPerUnit = 100.0f;
  float zoom = 1.0f;
  Color background{0.08f, 0.07f, 0.12f, 1};
  static Camera* main();
  // The camera of a scene brought back (SceneManager::Resume) is the main one again.
  void MakeMain();
  void Awake() override;
  ~Camera() override;
  Vec2 WorldToScreen(Vec3 world) const;  // reference units, canvas convention
};

// A solid vector shape. A Glow is a soft round light: an ellipse filling the rect whose opacity
// falls from the centre (`color.a` there, as `glowSteps` lights of color.a / glowSteps each
// stacked) to nothing at the edge. With fillMethod Radial360 only the part from the image's zero
// (its local up direction), clockwise through 360 * fillAmount degrees, is drawn.
class Image : public Component {
 public:
  static constexpr ComponentKind kKind = ComponentKind::Image;
  Image() : Component(kKind) {}
  std::string_view TypeName() const override { return "Image"; }
  enum class Shape {
    Rect,
    RoundedRect,
    Ellipse,
    Ring,
    Heart,
    Triangle,
    Star,
    Coin,
    Gem,
    Drop,
    Keyhole,
    Glow
  };
  enum class FillMethod { None, Radial360 };
  Shape shape = Shape::Rect;
  Color color = colors::kWhite;
  FillMethod fillMethod = FillMethod::None;
  float fillAmount = 1.0f;
  float cornerRadius = 0.0f;   // RoundedRect, in reference units
  float ringThickness = 0.2f;  // Ring: fraction of the radius
  int glowSteps = 6;           // Glow: how many stacked lights its falloff stands for
  // Optional second colour for a soft vertical gradient (top colour); alpha 0 = none.
  Color gradientTop = colors::kClear;
  bool raycastTarget = true;  // counts for pointer hits (buttons behind it are blocked)
};

class Text : public Component {
 public:
  static constexpr ComponentKind kKind = ComponentKind::Text;
  Text() : Component(kKind) {}
  std::string_view TypeName() const override { return "Text"; }
  enum class Align { Left, Center, Right };
  std::string text;
  Color color = colors::kWhite;
  float fontSize = 48.0f;  // reference units
  Align align = Align::Center;
  // One line that never leaves its rect: the font shrinks until the text fits the width (a
  // name of any length in a row or a field).
  bool fitWidth = false;
  void SetText(std::string_view t) { text.assign(t.data(), t.size()); }
};

// Who takes a press, the same rule for every control (runner.cpp keeps it, and everything that
// asks whether a control could be pressed now asks it there):
//   - A control takes presses only once it is shown: its opacity, the alphas of the groups it
//     lies in multiplied, is at least kShownAlpha (faded in far enough to read). Below that it,
//     and any other pointer target there, is as if not there: a veil fading out lets presses
//     through to what it uncovers once that can be read.
//   - A modal group (a panel, a sheet, a fade to black) takes every press over its rectangle while
//     it is shown, whatever its opacity: from the frame it starts to open until it has closed,
//     nothing beneath it gets one. Its own controls take theirs as usual.
//   - Nothing in a group that is not interactable (its screen is leaving) takes a press; the
//     group still covers what lies beneath.
//   - A group that does not block raycasts is not there for the pointer at all.
inline constexpr float kShownAlpha = 0.5f;

// Multiplies the opacity of its object and everything below it.
class CanvasGroup : public Component {
 public:
  static constexpr ComponentKind kKind = ComponentKind::CanvasGroup;
  CanvasGroup() : Component(kKind) {}
  std::string_view TypeName() const override { return "CanvasGroup"; }
  float alpha = 1.0f;
  bool blocksRaycasts = true;
  bool interactable = true;
  bool modal = false;
};

// Marks a view's backdrop: a tree drawn first, right over the camera's background, that rarely
// changes. The drawer may keep it as a picture and reuse it until something in it changes.
class Backdrop : public Component {
 public:
  static constexpr ComponentKind kKind = ComponentKind::Backdrop;
  Backdrop() : Component(kKind) {}
  std::string_view TypeName() const override { return "Backdrop"; }
};

// Fires onClick when the pointer is released over it after being pressed over it, as on a phone.
class Button : public Component {
 public:
  static constexpr ComponentKind kKind = ComponentKind::Button;
  Button() : Component(kKind) {}
  std::string_view TypeName() const override { return "Button"; }
  bool interactable = true;
  std::function<void()> onClick;
  // The image tinted when not interactable (may be null).
  Image* targetGraphic = nullptr;
  bool pressed = false;  // the pointer went down over it and is still down
  // A press on it is the button's alone: the game sees no pointer press in that frame. For a
  // card over the game (a notice) whose tap must not also count as a tap on what lies below;
  // every other button lets the press through, as a phone's game sees every touch.
  bool takesPress = false;
  void Click();  // what a release over it does, interactable or not checked by caller
};

class Slider : public Component {
 public:
  static constexpr ComponentKind kKind = ComponentKind::Slider;
  Slider() : Component(kKind) {}
  std::string_view TypeName() const override { return "Slider"; }
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  bool interactable = true;
  std::function<void(float)> onValueChanged;
  float value() const { return value_; }
  // Sets the value as code does: clamped (and rounded for whole numbers), no notification.
  void SetValueWithoutNotify(float v);
  // Sets the value as a player's drag does: notifies when it changes.
  void SetValue(float v);
  Image* fillImage = nullptr;    // drawn as the filled part of the track
  GameObject* handle = nullptr;  // moved along the track
  void Refresh();                // places handle and fill for the current value

 private:
  float value_ = 0;
};

// A hit test in canvas space: is `point` (reference units) inside this UI object's rectangle?
bool RectContains(const GameObject& object, Vec2 point);

}  // namespace engine
