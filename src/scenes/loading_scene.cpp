// The loading scene: the title with its lock, a progress bar while the game scene loads behind
// it, and the fade to black that hands over.

#include "platform/engine/animator.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "scenes/anim.h"
#include "scenes/art.h"
#include "scenes/notice_view.h"
#include "scenes/scenes.h"
#include "screens/loading_screen.h"

namespace {
using anim::AnimProperty;
using engine::GameObject;
using engine::Image;
namespace pal = art::palette;
}  // namespace

void BuildLoadingScene(engine::Scene& scene) {
  GameObject* camera_object = scene.CreateObject("camera");
  auto* camera = camera_object->AddComponent<engine::Camera>();
  camera->background = pal::kNight;

  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<engine::Canvas>();
  canvas->transform.size = {engine::kReferenceWidth, engine::kReferenceHeight};
  // The still part, drawn once and reused.
  GameObject* backdrop = art::Node(scene, canvas, "backdrop", {0, 0});
  backdrop->AddComponent<engine::Backdrop>();
  art::Shape(scene, backdrop, "background", Image::Shape::Rect, {0, 0},
             {engine::kReferenceWidth + 40, engine::kReferenceHeight + 40}, pal::kNight)
      ->gradientTop = pal::kDusk;
  art::SoftGlow(scene, backdrop, "glow", {0, 180}, {1300, 1300}, {0.55f, 0.35f, 0.85f, 0.3f});

  // The intro: the lock and the title settle in, then the lock floats.
  GameObject* intro = art::Node(scene, canvas, "intro", {0, 0}, {engine::kReferenceWidth, 1000});
  art::Group(intro, 0);
  GameObject* lock = art::PadlockIcon(scene, intro, "intro/lock", {0, 300}, 320);
  art::Label(scene, intro, "intro/titleShadow", "pinpick", {6, -36}, {900, 200}, 160,
             {0.05f, 0.02f, 0.1f, 0.65f});
  art::Label(scene, intro, "intro/title", "pinpick", {0, -28}, {900, 200}, 160, pal::kGold);
  art::Label(scene, intro, "intro/tagline", "One tap. One pin. Every lock.", {0, -150}, {900, 70},
             44, pal::kMuted);
  auto* animator = intro->AddComponent<engine::Animator>();
  anim::Clip show("Intro", 0.8f);
  show.Fade(intro, 0, 1, 0, 0.6f).Track(intro, AnimProperty::Scale, {{0, 0.9f}, {0.8f, 1}});
  anim::Clip idle("Float", 2.4f, true);
  idle.Track(lock, AnimProperty::PositionY, {{0, 300}, {1.2f, 318}, {2.4f, 300}});
  int s_show = animator->AddState("Intro", show.clip);
  int s_idle = animator->AddState("Float", idle.clip);
  animator->SetDefaultState(s_show);
  anim::After(animator, s_show, s_idle);

  // The bar only shows progress; nobody drags it.
  GameObject* bar = art::Node(scene, canvas, "progressBar", {0, -600}, {700, 40});
  art::Rounded(scene, bar, "progressBar/track", {0, 0}, {712, 52}, 26, {0.03f, 0.02f, 0.08f, 1});
  Image* fill =
      art::Rounded(scene, bar, "progressBar/fill", {0, 0}, {0, 40}, 20, pal::kGoldDeep, pal::kGold);
  auto* slider = bar->AddComponent<engine::Slider>();
  slider->minValue = 0;
  slider->maxValue = 1;
  slider->interactable = false;
  slider->fillImage = fill;
  slider->SetValueWithoutNotify(0);
  engine::Text* text =
      art::Label(scene, canvas, "progressText", "0%", {0, -680}, {400, 70}, 44, pal::kCream);

  Image* veil =
      art::Shape(scene, canvas, "fade", Image::Shape::Rect, {0, 0},
                 {engine::kReferenceWidth + 40, engine::kReferenceHeight + 40}, {0, 0, 0.01f, 1});
  engine::CanvasGroup* fade = art::Group(veil->gameObject(), 0);
  scenes::BuildNotice(scene, canvas);

  auto* screen = scene.CreateObject("LoadingScreen")->AddComponent<LoadingScreen>();
  screen->progressBar = slider;
  screen->progressText = text;
  screen->fade = fade;
}
