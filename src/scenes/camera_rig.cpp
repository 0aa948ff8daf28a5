// The camera: a rig that the camera's animation controller moves and zooms, with the camera
// itself as its child (the shake jitters the child, so the two never fight), and a backdrop
// that follows the view.

#include <cmath>
#include <cstdint>
#include <string>

#include "core/camera_shake.h"
#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "scenes/anim.h"
#include "scenes/art.h"
#include "scenes/game_scene_parts.h"
#include "screens/menu_manager.h"

namespace scenes {
namespace {

using anim::AnimProperty;
using engine::Vec2;
namespace pal = art::palette;

// The backdrop is sized for zoom 1 with a margin; its scale follows 1 / zoom.
constexpr Vec2 kBackdrop{engine::kReferenceWidth / 100.0f * 1.3f,
                         engine::kReferenceHeight / 100.0f * 1.3f};

struct Pose {
  float x, y, zoom;
};

// The camera position that puts world point `world` at screen point `screen` at `zoom`.
Pose Framing(Vec2 world, Vec2 screen, float zoom) {
  return {world.x - screen.x / (100.0f * zoom), world.y - screen.y / (100.0f * zoom), zoom};
}

Pose MenuPose() {
  return Framing({0, 0}, {0, 10}, 1.7f);
}
Pose SelectorPose() {
  return Framing({0, 0}, {0, 300}, 1.45f);
}
Pose TreePose() {
  return Framing({kTreeWorld.x, kTreeWorld.y + 2.4f}, kTreeOnScreen, 1.3f);
}
// Close-up: the chest's lock plate behind the dial.
Pose LockPose(int size_class) {
  float s = kChestScale[static_cast<std::size_t>(size_class)];
  return Framing({0, -0.55f * s}, kDialCentre, 3.9f / s);
}
// Results: the whole chest, its seam where the coins start.
Pose WinPose(int size_class) {
  float s = kChestScale[static_cast<std::size_t>(size_class)];
  return Framing({0, 0}, RubyStartOnScreen(), 1.7f / s);
}

anim::Clip Move(const GameSceneParts& p, std::string name, Pose from, Pose to, float length) {
  anim::Clip c(std::move(name), length);
  c.Track(p.cameraRig, AnimProperty::PositionX, {{0, from.x}, {length, to.x}})
      .Track(p.cameraRig, AnimProperty::PositionY, {{0, from.y}, {length, to.y}})
      .Track(p.cameraObject, AnimProperty::CameraZoom, {{0, from.zoom}, {length, to.zoom}})
      .Track(p.backdrop, AnimProperty::Scale, {{0, 1 / from.zoom}, {length, 1 / to.zoom}});
  return c;
}

// A few fixed specks of light; the same sky every time.
void Stars(engine::Scene& scene, engine::GameObject* backdrop) {
  std::uint32_t seed = 0x5eed1234u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 46; ++i) {
    float x = (next() - 0.5f) * kBackdrop.x;
    float y = (next() - 0.3f) * kBackdrop.y * 0.7f;
    float size = 0.03f + 0.07f * next() * next();
    float a = 0.25f + 0.5f * next();
    bool star = size > 0.075f;
    art::Shape(scene, backdrop, art::Part(backdrop, "star" + std::to_string(i)),
               star ? engine::Image::Shape::Star : engine::Image::Shape::Ellipse, {x, y},
               {star ? size * 1.6f : size, star ? size * 1.6f : size}, {0.95f, 0.9f, 1.0f, a});
  }
}

}  // namespace

Vec2 RubyStartOnScreen() {
  // The seam stands centred on the screen, the reference flight length away from the counter.
  float dx = 0 - kCoinIcon.x;
  float dy = std::sqrt(kCoinFlight * kCoinFlight - dx * dx);
  return {0, kCoinIcon.y - dy};
}

void BuildCameraRig(GameSceneParts& p) {
  engine::Scene& scene = *p.scene;
  // Named after the controller it carries (GameManager::cameraAnimator).
  p.cameraRig = art::Node(scene, nullptr, "cameraAnimator", {0, 0});
  Pose start = MenuPose();
  p.cameraRig->transform.localPosition = {start.x, start.y, 0};

  p.backdrop = art::Node(scene, p.cameraRig, "backdrop", {0, 0});
  p.backdrop->transform.localScale = {1 / start.zoom, 1 / start.zoom};
  p.backdrop->AddComponent<engine::Backdrop>();  // still: drawn once, reused
  // The sky's gradient runs over the reference height; it goes on sideways, and above and
  // below it in its end colours, so that a window of any shape is filled to its edges.
  constexpr float kWide = 4.0f, kTall = 3.0f;
  art::Shape(scene, p.backdrop, "backdrop/sky", engine::Image::Shape::Rect, {0, 0},
             {kBackdrop.x * kWide, kBackdrop.y}, pal::kNight)
      ->gradientTop = pal::kDusk;
  const Vec2 beyond{kBackdrop.x * kWide, kBackdrop.y * (kTall - 1) / 2};
  art::Shape(scene, p.backdrop, "backdrop/above", engine::Image::Shape::Rect,
             {0, (kBackdrop.y + beyond.y) / 2}, beyond, pal::kDusk);
  art::Shape(scene, p.backdrop, "backdrop/below", engine::Image::Shape::Rect,
             {0, -(kBackdrop.y + beyond.y) / 2}, beyond, pal::kNight);
  art::SoftGlow(scene, p.backdrop, "backdrop/aurora", {-2.5f, kBackdrop.y * 0.30f}, {16, 8},
                {0.50f, 0.28f, 0.75f, 0.30f});
  art::SoftGlow(scene, p.backdrop, "backdrop/glow", {0, 0.8f}, {12, 12},
                {0.55f, 0.35f, 0.85f, 0.22f});
  Stars(scene, p.backdrop);
  art::SoftGlow(scene, p.backdrop, "backdrop/floor", {0, -kBackdrop.y * 0.44f},
                {kBackdrop.x * 1.6f, kBackdrop.y * 0.5f}, {0.01f, 0.01f, 0.04f, 0.8f});

  // Named after the field that points at its shake (GameManager::cameraShake).
  p.cameraObject = art::Node(scene, p.cameraRig, "cameraShake", {0, 0});
  auto* camera = p.cameraObject->AddComponent<engine::Camera>();
  camera->zoom = start.zoom;
  camera->background = pal::kNight;
  // Its `ui` is the lock UI, which is built later (BuildCameraAnimator).
  p.gm->cameraShake = p.cameraObject->AddComponent<CameraShake>();
}

void BuildCameraAnimator(GameSceneParts& p) {
  p.cameraObject->GetComponent<CameraShake>()->ui = p.lockUi;

  auto* a = p.cameraRig->AddComponent<engine::Animator>();
  a->AddParameter("Chest", engine::ParamKind::Int);
  a->AddParameter("Start", engine::ParamKind::Trigger);
  a->AddParameter("Win", engine::ParamKind::Trigger);
  a->AddParameter(MenuManager::kChestSelector, engine::ParamKind::Bool);
  a->AddParameter(MenuManager::kTree, engine::ParamKind::Bool);

  const Pose menu = MenuPose(), selector = SelectorPose(), tree = TreePose();
  int rest = a->AddState("Menu", Move(p, "Menu", menu, menu, 0.05f).clip);
  int to_selector = a->AddState("ToSelector", Move(p, "ToSelector", menu, selector, 0.6f).clip);
  int from_selector =
      a->AddState("FromSelector", Move(p, "FromSelector", selector, menu, 0.6f).clip);
  int to_tree = a->AddState("ToTree", Move(p, "ToTree", menu, tree, 0.8f).clip);
  int from_tree = a->AddState("FromTree", Move(p, "FromTree", tree, menu, 0.8f).clip);
  // A close-up and a results framing for each size class the chests have.
  int to_lock[chest::kSizeClasses], to_win[chest::kSizeClasses];
  for (int k = 0; k < chest::kSizeClasses; ++k) {
    std::string n = std::to_string(k);
    to_lock[k] = a->AddState("ToLock" + n, Move(p, "ToLock" + n, menu, LockPose(k), 0.9f).clip);
    to_win[k] = a->AddState("ToWin" + n, Move(p, "ToWin" + n, LockPose(k), WinPose(k), 0.8f).clip);
  }
  a->SetDefaultState(rest);

  // The menu framing is reached three ways; each one can leave for every view.
  for (int from : {rest, from_selector, from_tree}) {
    anim::Go(a, from, to_selector, {anim::IsTrue(MenuManager::kChestSelector)});
    anim::Go(a, from, to_tree, {anim::IsTrue(MenuManager::kTree)});
    for (int k = 0; k < chest::kSizeClasses; ++k)
      anim::Go(a, from, to_lock[k], {anim::Trigger("Start"), anim::Equals("Chest", k)});
  }
  anim::Go(a, to_selector, from_selector, {anim::IsFalse(MenuManager::kChestSelector)});
  anim::Go(a, to_tree, from_tree, {anim::IsFalse(MenuManager::kTree)});
  for (int k = 0; k < chest::kSizeClasses; ++k)
    anim::Go(a, to_lock[k], to_win[k], {anim::Trigger("Win")});

  p.gm->cameraAnimator = a;
  p.mm->cameraAnimator = a;
}

}  // namespace scenes
