// The loading scene: the title with its lock, a progress bar while the game scene loads behind
// it, the consent panel on a first start, and the fade to black that hands over.

#include <cstdio>

#include "platform/engine/animator.h"
#include "platform/engine/application.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "scenes/anim.h"
#include "scenes/art.h"
#include "scenes/notice_view.h"
#include "scenes/scenes.h"
#include "screens/back_key.h"
#include "screens/loading_screen.h"

namespace {
using anim::AnimProperty;
using engine::GameObject;
using engine::Image;
namespace pal = art::palette;

// The consent panel: what the player agrees to, the two pages, the box to tick and the button
// that stays dim until it is ticked. It fades in when the screen shows it.
void BuildConsent(engine::Scene& scene, GameObject* canvas, LoadingScreen* screen) {
  GameObject* panel =
      art::Node(scene, canvas, "datenschutz", {0, 0}, engine::kReferenceSize, false);
  // A panel: it takes every press while shown, from its first faint frame (the press rule of
  // platform/engine/ui.h).
  art::Group(panel, 0)->modal = true;
  art::Veil(scene, panel, "datenschutz/veil");
  GameObject* card = art::Panel(scene, panel, "datenschutz/card", {0, 110}, {920, 1340});
  art::PadlockIcon(scene, card, "datenschutz/lock", {0, 548}, 110);
  art::Label(scene, card, "datenschutz/title", "Before you play", {0, 440}, {840, 90}, 66,
             pal::kGold);
  // What the game keeps where, and, when the player chose a games server, what goes to it.
  const std::string& server = engine::Application::gamesServer();
  std::string body = std::string(
                         "pinpick keeps your progress, your settings and a note of each "
                         "start in its data folder ") +
                     engine::Application::dataKeptWhere();
  if (server.empty())
    body += ", and sends nothing anywhere.";
  else
    body += ". Your name, runs and achievements go to the games server " + server +
            "; its players see them.";
  art::Label(scene, card, "datenschutz/body", std::move(body),
             {0, server.empty() ? 290.0f : 282.0f}, {800, 200}, server.empty() ? 38 : 32,
             pal::kCream);
  art::Label(scene, card, "datenschutz/ask",
             "To play, please read and accept the privacy policy and the terms of use.", {0, 110},
             {800, 120}, 38, pal::kMuted);
  art::MakeButton(scene, card, "OpenDatenschutz", {-205, -40}, {390, 104}, art::SlateButton(),
                  "Privacy policy", 40, [screen] { screen->OpenDatenschutz(); });
  art::MakeButton(scene, card, "OpenNutzungsbedinungen", {205, -40}, {390, 104}, art::SlateButton(),
                  "Terms of use", 40, [screen] { screen->OpenNutzungsbedinungen(); });

  art::BuiltButton accept = art::MakeButton(
      scene, card, "AcceptContract", {0, -215}, {800, 124}, art::SlateButton(),
      "I have read and accept both", 40, [screen] { screen->AcceptContract(); }, 60);
  art::Rounded(scene, accept.root, "AcceptContract/box", {-330, 0}, {80, 80}, 18, pal::kCream);
  GameObject* tick =
      art::CheckIcon(scene, accept.root, "acceptCheckbox", {-330, 0}, 70, {0.12f, 0.62f, 0.36f, 1});
  tick->SetActive(false);

  art::BuiltButton start =
      art::MakeButton(scene, card, "startGame", {0, -450}, {480, 130}, art::GoldButton(), "Play",
                      60, [screen] { screen->CloseDatenschutz(); });
  start.button->interactable = false;

  auto* appear = panel->AddComponent<engine::Animator>();
  anim::Clip in("Show", 0.3f);
  in.Fade(panel, 0, 1, 0, 0.25f).Track(card, AnimProperty::Scale, {{0, 0.92f}, {0.3f, 1}});
  appear->SetDefaultState(appear->AddState("Show", in.clip));

  screen->datenschutz = panel;
  screen->acceptCheckbox = tick;
  screen->startGame = start.button;
}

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
  // The gradient runs over the reference height; it goes on sideways, and above and below it
  // in its end colours, so that a window of any shape is filled to its edges.
  constexpr float kWide = 4.0f;
  const engine::Vec2 sky{engine::kReferenceWidth * kWide, engine::kReferenceHeight + 40};
  art::Shape(scene, backdrop, "background", Image::Shape::Rect, {0, 0}, sky, pal::kNight)
      ->gradientTop = pal::kDusk;
  art::Shape(scene, backdrop, "background/above", Image::Shape::Rect, {0, sky.y}, {sky.x, sky.y},
             pal::kDusk);
  art::Shape(scene, backdrop, "background/below", Image::Shape::Rect, {0, -sky.y}, {sky.x, sky.y},
             pal::kNight);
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

  // The bar only shows progress; nobody drags it. The percentage follows its value.
  GameObject* bar = art::Node(scene, canvas, "slider", {0, -720}, {700, 40});
  art::Rounded(scene, bar, "slider/track", {0, 0}, {712, 52}, 26, {0.03f, 0.02f, 0.08f, 1});
  Image* fill =
      art::Rounded(scene, bar, "slider/fill", {0, 0}, {0, 40}, 20, pal::kGoldDeep, pal::kGold);
  auto* slider = bar->AddComponent<engine::Slider>();
  slider->minValue = 0;
  slider->maxValue = 1;
  slider->interactable = false;
  slider->fillImage = fill;
  slider->SetValueWithoutNotify(0);
  engine::Text* percent =
      art::Label(scene, canvas, "slider/percent", "0%", {0, -800}, {400, 70}, 44, pal::kCream);
  slider->onValueChanged = [percent](float v) {
    char text[8];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(v * 100.0f + 0.5f));
    percent->SetText(text);
  };

  auto* screen = scene.CreateObject("LoadingScreen")->AddComponent<LoadingScreen>();
  screen->slider = slider;
  const engine::ShippedPages& pages = engine::Browser::Pages();
  screen->privacyPolicyUrl = pages.privacyPolicy;
  screen->termsOfUseUrl = pages.termsOfUse;
  BuildConsent(scene, canvas, screen);
  // Escape presses the panel's confirm button: it closes the panel only once the box is ticked.
  screen->gameObject()->AddComponent<BackKey>()->panels = {
      {[screen] { return screen->datenschutz->activeInHierarchy(); }, screen->startGame}};

  // Over everything: the black the game scene opens from.
  Image* veil =
      art::Shape(scene, canvas, "fadeOut", Image::Shape::Rect, {0, 0},
                 {engine::kReferenceWidth + 40, engine::kReferenceHeight + 40}, {0, 0, 0.01f, 1});
  GameObject* fade_out = veil->gameObject();
  art::Group(fade_out, 0);
  fade_out->SetActive(false);
  scenes::BuildNotice(scene, canvas);

  // The screen's controller: the intro asks for consent when it has played, the lock floats
  // while the game loads, and the fade-out hands over when it has played.
  auto* animator = screen->gameObject()->AddComponent<engine::Animator>();
  animator->AddParameter("FadeOut", engine::ParamKind::Trigger);
  anim::Clip show("Intro", 0.8f);
  show.Fade(intro, 0, 1, 0, 0.6f)
      .Track(intro, AnimProperty::Scale, {{0, 0.9f}, {0.8f, 1}})
      .Event(0.8f, [screen] { screen->ContinueGame(); });
  anim::Clip idle("Idle", 2.4f, true);
  idle.Track(lock, AnimProperty::PositionY, {{0, 300}, {1.2f, 318}, {2.4f, 300}});
  anim::Clip out("FadeOut", 0.45f);
  out.Show(fade_out).Cover(fade_out).Fade(fade_out, 0, 1, 0, 0.4f).Event(0.45f, [screen] {
    screen->ToNextScreen();
  });
  int s_intro = animator->AddState("Intro", show.clip);
  int s_idle = animator->AddState("Idle", idle.clip);
  int s_out = animator->AddState("FadeOut", out.clip);
  animator->SetDefaultState(s_intro);
  anim::After(animator, s_intro, s_idle);
  anim::Go(animator, s_idle, s_out, {anim::Trigger("FadeOut")});
}
