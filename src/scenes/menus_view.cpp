// The main menu, the difficulty, settings and consent panels, the fade, and the menu's own
// controller (MenuManager::animator): panels, the selector and tree views, the payout view, the
// second-chance banner and the fade that reloads the scene.

#include <functional>
#include <string>
#include <vector>

#include "core/audio_manager.h"
#include "core/cues.h"
#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/application.h"
#include "platform/engine/overlay.h"
#include "platform/engine/settings.h"
#include "scenes/anim.h"
#include "scenes/art.h"
#include "scenes/feedback.h"
#include "scenes/game_scene_parts.h"
#include "scenes/runs_view.h"
#include "screens/back_key.h"
#include "screens/menu_manager.h"

namespace scenes {
namespace {

using anim::AnimProperty;
using engine::GameObject;
using engine::Image;
using engine::Vec2;
namespace pal = art::palette;

// A square menu button: an icon over a label. Returns the button's root.
art::BuiltButton Tile(engine::Scene& s, GameObject* parent, std::string name, float x,
                      const char* label, std::function<void()> on_click) {
  art::BuiltButton b = art::MakeButton(s, parent, std::move(name), {x, -778}, {236, 196},
                                       art::SlateButton(), "", 40, std::move(on_click));
  b.label = art::Label(s, b.root, art::Part(b.root, "label"), label, {0, -58}, {230, 60}, 40,
                       pal::kCream);
  return b;
}

// A modal card over a veil; returns the card. The veil fades in and out on its own (one image:
// no picture of its own), and the card pops: a fade of the whole panel would draw it into a
// picture every frame of the opening.
GameObject* Modal(engine::Scene& s, GameObject* canvas, const std::string& name, Vec2 size,
                  GameObject*& root, float y = 40) {
  root = art::Node(s, canvas, name, {0, 0}, engine::kReferenceSize, false);
  art::Group(root);
  art::Group(art::Veil(s, root, art::Part(root, "veil"))->gameObject());
  return art::Panel(s, root, art::Part(root, "card"), {0, y}, size);
}

// Whether a panel of the list is open: its bool says so, or, for one the code shows, it is shown.
bool IsOpen(const MenuManager& mm, const MenuPanel& panel) {
  if (panel.param) return mm.animator && mm.animator->GetBool(panel.param);
  return panel.root->activeInHierarchy();
}

// Keeps `inFront` shown while the menu is what the player looks at: no panel, sheet or service
// screen over it. The menu's idle motion plays only then; under a sheet or a veil it would only
// make every frame draw the whole world and the menu again, for motion nobody sees (the tree
// view does not even show the chest).
class MenuInFront : public engine::Component {
 public:
  std::string_view TypeName() const override { return "MenuInFront"; }
  MenuManager* mm = nullptr;
  GameObject* inFront = nullptr;
  feedback::Breathe* breathe = nullptr;
  std::vector<MenuPanel> panels;  // the menu's, once they are built

  void Update() override {
    bool front = mm->animator && !engine::Overlay::isShown();
    for (const MenuPanel& panel : panels) front = front && !IsOpen(*mm, panel);
    if (front == inFront->activeSelf()) return;
    inFront->SetActive(front);
    breathe->enabled = front;
    // Back to rest, and to the start of a breath when it plays again.
    if (!front) breathe->OnDisable();
  }
};

// The menu moves a little while it waits: the chest bobs on its stand, a few stars glint,
// PLAY breathes, and a button the last win brought wears a short "new" badge.
void BuildMenuLife(GameSceneParts& p, GameObject* play) {
  engine::Scene& s = *p.scene;
  GameObject* in_front = art::Node(s, p.mainMenu, "mainMenu/inFront", {0, 0}, {0, 0});
  auto* front = p.mainMenu->AddComponent<MenuInFront>();
  front->mm = p.mm;
  front->inFront = in_front;
  front->breathe = play->AddComponent<feedback::Breathe>();

  if (GameObject* stand = s.Find("chestHolder/stand"))
    if (auto* bob = stand->GetComponent<feedback::Bob>()) bob->while_shown = in_front;

  // Glinting stars of their own, in the menu only. They follow the sky but are drawn after the
  // chest (they stand clear of it), so that the sky and the light under the chest keep still
  // as one picture while the stars glint and the chest bobs.
  GameObject* sky = art::Node(s, nullptr, "twinkles", {0, 0});
  auto* twinkle = sky->AddComponent<feedback::Twinkle>();
  twinkle->while_shown = in_front;
  twinkle->follow = p.backdrop;
  constexpr Vec2 kGlints[] = {{-4.6f, 6.4f}, {3.9f, 7.4f}, {-2.2f, 3.1f}, {4.8f, 2.2f},
                              {-5.1f, 0.6f}, {1.2f, 6.9f}, {-0.9f, 8.1f}, {5.6f, 5.0f},
                              {-3.6f, 4.9f}, {2.9f, -1.1f}};
  int n = 0;
  for (Vec2 at : kGlints) {
    float size = 0.1f + 0.05f * static_cast<float>(n % 3);
    twinkle->images.push_back(art::Shape(s, sky, art::Part(sky, "star" + std::to_string(n++)),
                                         Image::Shape::Star, at, {size, size},
                                         {1.0f, 0.95f, 0.85f, 0.7f}));
  }

  // menuButton[i] comes with the (i + 1)-th chest opened.
  for (std::size_t i = 0; i < p.gm->menuButton.size(); ++i) {
    GameObject* button = p.gm->menuButton[i];
    GameObject* badge = art::Node(s, button, art::Part(button, "new"), {86, 86}, {104, 50});
    art::Group(badge, 1);
    art::Rounded(s, badge, art::Part(badge, "bg"), {0, 0}, {104, 50}, 25, pal::kHeart,
                 {1.0f, 0.5f, 0.55f, 1});
    art::Label(s, badge, art::Part(badge, "label"), "NEW", {0, 1}, {100, 46}, 30, pal::kCream);
    badge->transform.localRotation = -8;
    auto* mark = badge->AddComponent<feedback::NewMark>();
    mark->gm = p.gm;
    mark->opened = static_cast<int>(i) + 1;
  }
}

// The fade back to the menu waits, with the picture still, until the coin counter has counted up
// to its target, so that the payout ends on the full amount. Every other state leaves for the
// hold on "Fade"; the hold and the fade take no second "Fade" (the last coins each ask again).
void HoldTheFadeForTheCounter(GameSceneParts& p, engine::Animator* a, int s_fade) {
  a->AddParameter("CounterShown", engine::ParamKind::Bool);
  auto* shown = p.mm->gameObject()->AddComponent<feedback::CounterShown>();
  shown->gm = p.gm;
  shown->animator = a;
  // However the counter runs, the hold ends in time.
  constexpr float kLongestHold = 8.0f;
  anim::Clip hold("FadeHold", kLongestHold);
  hold.Show(p.fadeOverlay)
      .Cover(p.fadeOverlay)
      .Track(p.fadeOverlay, AnimProperty::GroupAlpha, {{0, 0}});
  int s_hold = a->AddState("FadeHold", hold.clip);
  for (int state = 0; state < s_hold; ++state)
    if (state != s_fade) anim::Go(a, state, s_hold, {anim::Trigger(MenuManager::kFade)});
  anim::Go(a, s_hold, s_fade, {anim::IsTrue("CounterShown")});
  anim::After(a, s_hold, s_fade);
}

}  // namespace

void BuildMainMenu(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameManager* gm = p.gm;
  MenuManager* mm = p.mm;
  p.mainMenu = art::Node(s, p.canvas, "mainMenu", {0, 0}, engine::kReferenceSize);
  art::Group(p.mainMenu);

  // The title; a tap on it plays the button cue, and the title bounces: nothing more.
  GameObject* logo = art::Node(s, p.mainMenu, "ExitMainMenu", {0, 640}, {760, 220});
  auto* bounce = logo->AddComponent<feedback::Punch>();
  bounce->amount = 0.08f;
  bounce->duration = 0.35f;
  logo->AddComponent<engine::Button>()->onClick = [mm, bounce] {
    mm->ExitMainMenu();
    bounce->Kick();
  };
  logo->AddComponent<feedback::PressLook>()->sink = 6;
  art::PadlockIcon(s, logo, "mainMenu/logoLock", {-318, 10}, 128);
  art::Label(s, logo, "mainMenu/titleShadow", "pinpick", {86, -6}, {600, 180}, 144,
             {0.05f, 0.02f, 0.1f, 0.65f});
  art::Label(s, logo, "mainMenu/title", "pinpick", {80, 0}, {600, 180}, 144, pal::kGold);
  art::Label(s, p.mainMenu, "mainMenu/tagline", "One tap. One pin. Every lock.", {0, 505},
             {900, 70}, 44, pal::kMuted);

  art::BuiltButton play = art::MakeButton(
      s, p.mainMenu, "GoToChest", {0, -566}, {640, 170}, art::GoldButton(), "PLAY", 76,
      [gm] { gm->GoToChest(); }, 40);
  art::PlayIcon(s, play.root, art::Part(play.root, "icon"), {-150, 2}, 62, pal::kInk);

  // Settings are always there; the other three appear as the player opens chests.
  art::BuiltButton settings =
      Tile(s, p.mainMenu, "Settings", -378, "Settings", [mm] { mm->Settings(); });
  art::GearIcon(s, settings.root, art::Part(settings.root, "icon"), {0, 22}, 84, pal::kCream);
  art::BuiltButton chests =
      Tile(s, p.mainMenu, "menuButton[0]", -126, "Chests", [mm] { mm->ChooseChest(); });
  art::ChestIcon(s, chests.root, art::Part(chests.root, "icon"), {0, 24}, 96,
                 {0.62f, 0.36f, 0.18f, 1}, pal::kGold);
  art::BuiltButton tree =
      Tile(s, p.mainMenu, "menuButton[1]", 126, "Tree", [mm] { mm->GotToTree(); });
  art::TreeIcon(s, tree.root, art::Part(tree.root, "icon"), {0, 26}, 100);
  art::BuiltButton level =
      Tile(s, p.mainMenu, "menuButton[2]", 378, "Level", [mm] { mm->ChooseDifficulty(); });
  art::BarsIcon(s, level.root, art::Part(level.root, "icon"), {0, 24}, 86, pal::kGold);
  gm->menuButton = {chests.root, tree.root, level.root};
  BuildMenuLife(p, play.root);
}

void BuildDifficultyPanel(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameManager* gm = p.gm;
  MenuManager* mm = p.mm;
  GameObject* card = Modal(s, p.canvas, "difficultyPanel", {860, 800}, p.difficultyPanel);
  p.difficultyCard = card;
  art::Label(s, card, "difficultyPanel/title", "Difficulty", {0, 300}, {760, 90}, 68, pal::kGold);
  art::Shape(s, card, "difficultyPanel/badge", Image::Shape::Ellipse, {0, 160}, {200, 200},
             {0.05f, 0.04f, 0.12f, 1})
      ->gradientTop = {0.16f, 0.12f, 0.3f, 1};
  gm->difficultyLevelDisplay =
      art::Label(s, card, "difficultyLevelDisplay", "0", {0, 164}, {200, 180}, 132, pal::kCream);

  // 0 to 9 in whole steps; every change recomputes the lock.
  GameObject* track = art::Node(s, card, "difficultySlider", {0, 6}, {640, 110});
  art::Rounded(s, track, "difficultySlider/track", {0, 0}, {640, 28}, 14, {0.03f, 0.02f, 0.08f, 1});
  Image* fill = art::Rounded(s, track, "difficultySlider/fill", {0, 0}, {0, 28}, 14, pal::kGoldDeep,
                             pal::kGold);
  for (int i = 0; i < 10; ++i)
    art::Shape(s, track, "difficultySlider/notch" + std::to_string(i), Image::Shape::Ellipse,
               {-320.0f + 640.0f * static_cast<float>(i) / 9.0f, 0}, {10, 10}, {1, 1, 1, 0.25f});
  GameObject* handle = art::Node(s, track, "difficultySlider/handle", {-320, 0}, {80, 80});
  art::Shape(s, handle, "difficultySlider/handleShadow", Image::Shape::Ellipse, {3, -6}, {80, 80},
             pal::kShadow);
  art::Shape(s, handle, "difficultySlider/knob", Image::Shape::Ellipse, {0, 0}, {80, 80},
             pal::kCream);
  art::Shape(s, handle, "difficultySlider/knobCore", Image::Shape::Ellipse, {0, 0}, {44, 44},
             pal::kGold);
  auto* slider = track->AddComponent<engine::Slider>();
  slider->minValue = 0;
  slider->maxValue = 9;
  slider->wholeNumbers = true;
  slider->fillImage = fill;
  slider->handle = handle;
  slider->onValueChanged = [gm](float) { gm->SetDifficulty(); };
  slider->SetValueWithoutNotify(0);
  gm->difficultySlider = slider;
  art::Label(s, card, "difficultyPanel/easy", "Easy", {-270, -76}, {200, 56}, 40, pal::kMuted);
  art::Label(s, card, "difficultyPanel/hard", "Hard", {270, -76}, {200, 56}, 40, pal::kMuted);
  art::Label(s, card, "difficultyPanel/hint", "Harder locks spin faster and pay more coins.",
             {0, -170}, {720, 110}, 40, pal::kCream);
  art::MakeButton(s, card, "ChooseDifficulty", {0, -300}, {420, 120}, art::GoldButton(), "OK", 54,
                  [mm] { mm->ChooseDifficulty(); });
}

namespace {

// Shows `shown` exactly while `other` is hidden: a line that holds the place of controls that
// are not there now.
class InPlaceOf : public engine::Component {
 public:
  std::string_view TypeName() const override { return "InPlaceOf"; }
  GameObject* other = nullptr;
  GameObject* shown = nullptr;
  void Update() override {
    if (shown->activeSelf() == other->activeSelf()) shown->SetActive(!other->activeSelf());
  }
};

// A settings row: a slate bar with its name on the left, the switch on the right and "On" or
// "Off" beside it. A tap anywhere on the row switches.
engine::Button* SwitchRow(engine::Scene& s, GameObject* card, const std::string& name, float y,
                          const char* label, std::function<bool()> is_on,
                          std::function<void()> on_click) {
  art::BuiltButton row = art::MakeButton(s, card, name, {0, y}, {680, 112}, art::SlateButton(), "",
                                         46, std::move(on_click));
  art::Label(s, row.root, art::Part(row.root, "label"), label, {-100, 2}, {420, 100}, 46,
             pal::kCream, engine::Text::Align::Left);
  engine::Text* state = art::Label(s, row.root, art::Part(row.root, "state"), "", {120, 2},
                                   {110, 100}, 40, pal::kMuted, engine::Text::Align::Right);
  Image* track = art::Rounded(s, row.root, art::Part(row.root, "track"), {250, 0}, {140, 64}, 32,
                              pal::kShadow);
  GameObject* knob = art::Shape(s, row.root, art::Part(row.root, "knob"), Image::Shape::Ellipse,
                                {250, 0}, {52, 52}, pal::kCream)
                         ->gameObject();
  auto* look = row.root->AddComponent<feedback::SwitchLook>();
  look->isOn = std::move(is_on);
  look->knob = knob;
  look->track = track;
  look->state = state;
  look->onColor = {0.4f, 0.83f, 0.37f, 1};
  look->offColor = {0.08f, 0.06f, 0.16f, 1};
  look->centre = 250;
  look->travel = 38;
  return row.button;
}

}  // namespace

void BuildSettingsPanel(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameManager* gm = p.gm;
  MenuManager* mm = p.mm;
  GameObject* card = Modal(s, p.canvas, "settingsPanel", {860, 1300}, p.settingsPanel);
  p.settingsCard = card;
  art::GearIcon(s, card, "settingsPanel/gear", {0, 585}, 110, pal::kGold);
  art::Label(s, card, "settingsPanel/title", "Settings", {0, 470}, {760, 90}, 68, pal::kGold);

  // The games-service button: its face is recoloured by the code (grey-blue off, green on).
  art::Rounded(s, card, "settingsPanel/playShadow", {0, 316}, {680, 130}, 40, pal::kShadow);
  Image* play = art::Rounded(s, card, "googlePlayButtons[0]", {0, 330}, {680, 130}, 40,
                             {0.4f, 0.4f, 0.53f, 1});
  play->raycastTarget = true;
  GameObject* play_root = play->gameObject();
  art::Rounded(s, play_root, art::Part(play_root, "gloss"), {0, 30}, {650, 40}, 20,
               {1, 1, 1, 0.16f});
  art::AccountIcon(s, play_root, art::Part(play_root, "icon"), {-262, 0}, 84, pal::kCream);
  art::Label(s, play_root, art::Part(play_root, "label"), "Games account", {30, 2}, {560, 110}, 46,
             pal::kCream);
  auto* play_button = play_root->AddComponent<engine::Button>();
  play_button->onClick = [gm] { gm->SignIn(); };
  play_button->targetGraphic = play;
  // Its face is the object itself: the parts on it sink, and the face darkens by its shadow.
  play_root->AddComponent<feedback::PressLook>()->button = play_button;

  // Shown only while the games service is on.
  GameObject* service = art::Node(s, card, "googlePlayButtons[1]", {0, 170}, {700, 120}, false);
  // Named as the screens they open are titled.
  art::MakeButton(s, service, "OnClickAchievements", {-174, 0}, {330, 112}, art::SlateButton(),
                  "Achievements", 36, [gm] { gm->OnClickAchievements(); });
  art::MakeButton(s, service, "OnClickLeaderboards", {174, 0}, {330, 112}, art::SlateButton(),
                  "Leaderboards", 36, [gm] { gm->OnClickLeaderboards(); });
  mm->googlePlayButtons = {play_root, service};
  // Signed out, the row of the service's screens is not there: say what signing in brings
  // instead of leaving a hole in the card.
  GameObject* hint =
      art::Label(s, card, "settingsPanel/serviceHint", "Sign in for achievements and leaderboards.",
                 {0, 176}, {680, 90}, 36, pal::kMuted)
          ->gameObject();
  auto* in_place = card->AddComponent<InPlaceOf>();
  in_place->other = service;
  in_place->shown = hint;

  mm->soundToggle = SwitchRow(
      s, card, "soundToggle", 16, "Sound", [] { return engine::Settings::sound(); },
      [mm] { mm->SoundToggle(); });
  mm->fullscreenToggle = SwitchRow(
      s, card, "fullscreenToggle", -120, "Full screen",
      [] { return engine::Settings::fullscreen(); }, [mm] { mm->FullscreenToggle(); });

  art::MakeButton(s, card, "DatenschutzNutzung", {0, -256}, {680, 112}, art::SlateButton(),
                  "Privacy & terms", 46, [mm] { mm->DatenschutzNutzung(); });
  art::MakeButton(s, card, "BestRuns", {0, -386}, {680, 112}, art::SlateButton(), "Best runs", 46,
                  [] {
                    AudioManager::PlayCue(cues::kButton);
                    ShowBestRuns();
                  });
  art::MakeButton(s, card, "CloseSettings", {0, -576}, {420, 120}, art::GoldButton(), "Close", 54,
                  [mm] { mm->Settings(); });
}

void BuildConsentPanel(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  MenuManager* mm = p.mm;
  GameObject* card = Modal(s, p.canvas, "datenschutzNutzung", {900, 1160}, p.consentPanel, 20);
  art::Label(s, card, "datenschutzNutzung/title", "Privacy & terms", {0, 480}, {800, 90}, 64,
             pal::kGold);
  // The developer's hidden tap target lies over the title. It is there only in a developer's run
  // (--developer): in a player's game nothing over the title takes a tap.
  GameObject* cheat = art::Node(s, card, "Cheat", {0, 480}, {640, 110});
  cheat->AddComponent<engine::Button>()->onClick = [mm] { mm->Cheat(); };
  cheat->SetActive(engine::Application::developer());
  art::Label(s, card, "datenschutzNutzung/body",
             "Your progress stays on this device. Please read how we handle data and the rules "
             "of the game.",
             {0, 322}, {760, 170}, 40, pal::kCream);
  // The body runs to four lines: the buttons keep clear of it.
  art::MakeButton(s, card, "OpenDatenschutz", {0, 100}, {640, 112}, art::SlateButton(),
                  "Privacy policy", 46, [mm] { mm->OpenDatenschutz(); });
  art::MakeButton(s, card, "OpenNutzungsbedinungen", {0, -40}, {640, 112}, art::SlateButton(),
                  "Terms of use", 46, [mm] { mm->OpenNutzungsbedinungen(); });

  art::BuiltButton accept = art::MakeButton(
      s, card, "AcceptContract", {0, -212}, {700, 124}, art::SlateButton(), "I accept both", 46,
      [mm] { mm->AcceptContract(); }, 60);
  art::Rounded(s, accept.root, "AcceptContract/box", {-262, 0}, {86, 86}, 18, pal::kCream);
  GameObject* tick =
      art::CheckIcon(s, accept.root, "acceptCheckbox", {-262, 0}, 76, {0.12f, 0.62f, 0.36f, 1});
  tick->SetActive(false);
  mm->acceptCheckbox = tick;

  art::BuiltButton done =
      art::MakeButton(s, card, "startGame", {0, -414}, {420, 120}, art::GoldButton(), "Done", 54,
                      [mm] { mm->DatenschutzNutzung(); });
  mm->startGame = done.button;
  mm->datenschutzNutzung = p.consentPanel;
  // The links open the game's own pages, shipped beside it, as on the loading screen.
  const engine::ShippedPages& pages = engine::Browser::Pages();
  mm->privacyPolicyUrl = pages.privacyPolicy;
  mm->termsOfUseUrl = pages.termsOfUse;
}

void BuildFadeOverlay(GameSceneParts& p) {
  Image* veil = art::Veil(*p.scene, p.canvas, "fadeOverlay", {0, 0, 0.01f, 1});
  p.fadeOverlay = veil->gameObject();
  art::Group(p.fadeOverlay, 1);
  // The scene opens from black, on a controller of its own: the menu's can open a panel meanwhile,
  // once the menu shows through far enough to take presses.
  auto* a = p.fadeOverlay->AddComponent<engine::Animator>();
  anim::Clip fade_in("FadeIn", 0.5f);
  fade_in.Fade(p.fadeOverlay, 1, 0, 0.05f, 0.5f).HideAt(p.fadeOverlay, 0.5f);
  a->SetDefaultState(a->AddState("FadeIn", fade_in.clip));
}

namespace {

struct PanelClips {
  anim::Clip open, close;
};

// A card pops over its veil, which fades in and out on its own (one image: no picture of its
// own); a fade of the whole panel would draw it into a picture every frame of the opening.
PanelClips CardClips(const MenuPanel& panel) {
  GameObject* veil = panel.root->FindInChildren(art::Part(panel.root, "veil"));
  PanelClips c{anim::Clip(panel.openState, 0.25f), anim::Clip(panel.closeState, 0.2f)};
  c.open.Show(panel.root)
      .Fade(veil, 0, 1, 0, 0.2f)
      .Track(panel.face, AnimProperty::Scale, {{0, 0.6f}, {0.17f, 1.03f}, {0.25f, 1}});
  c.close.Fade(veil, 1, 0, 0, 0.18f)
      .Track(panel.face, AnimProperty::Scale, {{0, 1}, {0.05f, 1.03f}, {0.2f, 0}})
      .HideAt(panel.root, 0.2f);
  return c;
}

// A sheet slides up from below the screen and back down; it needs no fade (a fade of the whole
// sheet would draw it into a picture every frame of the slide).
PanelClips SheetClips(const MenuPanel& panel) {
  PanelClips c{anim::Clip(panel.openState, 0.45f), anim::Clip(panel.closeState, 0.35f)};
  c.open.Show(panel.root).Track(panel.face, AnimProperty::PositionY, {{0, -1000}, {0.45f, 0}});
  c.close.Track(panel.face, AnimProperty::PositionY, {{0, 0}, {0.35f, -1000}})
      .HideAt(panel.root, 0.35f);
  return c;
}

// The selector moves the camera to the stand, and the size arrows beside the chest (not on the
// sheet) fade, each a small picture. Closing commits nothing; the stand shows the committed chest
// again, so the chest there is always the one that will be played (and opened after a win).
void SelectorExtras(GameSceneParts& p, anim::Clip& open, anim::Clip& close) {
  MenuManager* mm = p.mm;
  open.Event(0, [mm] { mm->SetCameraToSelector(); });
  close.Event(0, [mm] {
    mm->ShowCommittedChest();
    mm->SetCameraToSelector();
  });
  for (GameObject* arrow : {mm->smallerButton, mm->biggerButton}) {
    art::Group(arrow);
    open.Fade(arrow, 0, 1, 0, 0.2f);
    close.Fade(arrow, 1, 0, 0.15f, 0.35f);
  }
}

// The tree grows where the title stands: the title steps aside while the tree is shown.
void TreeExtras(GameSceneParts& p, anim::Clip& open, anim::Clip& close) {
  MenuManager* mm = p.mm;
  GameObject* title = p.mainMenu->FindInChildren("ExitMainMenu");
  GameObject* tagline = p.mainMenu->FindInChildren("mainMenu/tagline");
  art::Group(title);
  art::Group(tagline);
  open.Event(0, [mm] { mm->SetCameraToTree(); })
      .Fade(title, 1, 0, 0, 0.3f)
      .Fade(tagline, 1, 0, 0, 0.3f);
  close.Event(0, [mm] { mm->SetCameraToTree(); })
      .Fade(title, 0, 1, 0.1f, 0.35f)
      .Fade(tagline, 0, 1, 0.1f, 0.35f);
}

// The panels and sheets of the menu, topmost first: the consent panel lies over the settings, the
// cards over the sheets. A new panel goes here (and its bool, if the controller opens it, into
// MenuManager's parameters).
std::vector<MenuPanel> MenuPanels(const GameSceneParts& p) {
  using Look = MenuPanel::Look;
  return {
      {nullptr, Look::kByCode, p.consentPanel, nullptr, "startGame", nullptr, nullptr},
      {MenuManager::kSettings, Look::kCard, p.settingsPanel, p.settingsCard, "CloseSettings",
       "SettingsOpen", "SettingsClose"},
      {MenuManager::kDifficulty, Look::kCard, p.difficultyPanel, p.difficultyCard,
       "ChooseDifficulty", "DifficultyOpen", "DifficultyClose"},
      {MenuManager::kChestSelector, Look::kSheet, p.selectorPanel, p.selectorSheet, "ChooseChest",
       "SelectorOpen", "SelectorClose", SelectorExtras},
      {MenuManager::kTree, Look::kSheet, p.treePanel, p.treeSheet, "GotToTree", "TreeOpen",
       "TreeClose", TreeExtras},
  };
}

// A panel of the list: its root takes every press while it is shown, and on the controller it
// opens from the menu at rest while its bool is true and closes back to rest when it is false; its
// controls take no press once it is closing.
void AddPanel(GameSceneParts& p, engine::Animator* a, int s_idle, const MenuPanel& panel) {
  art::Group(panel.root)->modal = true;
  if (panel.look == MenuPanel::Look::kByCode) return;
  PanelClips c = panel.look == MenuPanel::Look::kCard ? CardClips(panel) : SheetClips(panel);
  c.close.Leave(panel.root);
  if (panel.extras) panel.extras(p, c.open, c.close);
  int s_open = a->AddState(panel.openState, c.open.clip);
  int s_close = a->AddState(panel.closeState, c.close.clip);
  anim::Go(a, s_idle, s_open, {anim::IsTrue(panel.param)});
  anim::Go(a, s_open, s_close, {anim::IsFalse(panel.param)});
  anim::After(a, s_close, s_idle);
}

// The payout: the results make way and the coin counter steps forward. The banner of a second
// chance is gone before the refilled hearts bring the start button back to the same place.
void AddLockStates(GameSceneParts& p, engine::Animator* a, int s_idle) {
  anim::Clip payout("Payout", 0.6f);
  payout.Fade(p.resultsContent, 1, 0, 0, 0.4f)
      .Track(p.resultsContent, AnimProperty::PositionY, {{0, 0}, {0.5f, -160}})
      .HideAt(p.resultsContent, 0.6f)
      .Track(p.coinCounter, AnimProperty::Scale, {{0, 1}, {0.3f, 1.26f}, {0.6f, 1.16f}});
  anim::Clip banner("NewHearts", 1.3f);
  banner.Show(p.newHeartsBanner)
      .Track(p.newHeartsBanner, AnimProperty::GroupAlpha,
             {{0, 0}, {0.2f, 1}, {0.95f, 1}, {1.25f, 0}})
      .Track(p.newHeartsBanner, AnimProperty::Scale, {{0, 0.7f}, {0.3f, 1.06f}, {0.45f, 1}})
      .HideAt(p.newHeartsBanner, 1.3f);
  int s_payout = a->AddState("Payout", payout.clip);
  int s_banner = a->AddState("NewHearts", banner.clip);
  anim::Go(a, s_idle, s_payout, {anim::Trigger(MenuManager::kGetRubys)});
  anim::Go(a, s_idle, s_banner, {anim::Trigger(MenuManager::kNewHearts)});
  anim::After(a, s_banner, s_idle);
}

// The fade to black that ends a visit and reloads the scene. What lies under it is leaving: it
// takes every press from the hold on, while still clear.
void AddFade(GameSceneParts& p, engine::Animator* a) {
  MenuManager* mm = p.mm;
  anim::Clip fade("Fade", 0.5f);
  fade.Show(p.fadeOverlay)
      .Cover(p.fadeOverlay)
      .Fade(p.fadeOverlay, 0, 1, 0, 0.5f)
      .Event(0.5f, [mm] { mm->OnFadeComplete(); });
  int s_fade = a->AddState("Fade", fade.clip);
  HoldTheFadeForTheCounter(p, a, s_fade);
}

}  // namespace

void BuildMenuAnimator(GameSceneParts& p) {
  MenuManager* mm = p.mm;
  auto* a = mm->gameObject()->AddComponent<engine::Animator>();
  p.menuPanels = MenuPanels(p);
  for (const MenuPanel& panel : p.menuPanels)
    if (panel.param) a->AddParameter(panel.param, engine::ParamKind::Bool);
  for (const char* t : {MenuManager::kFade, MenuManager::kGetRubys, MenuManager::kNewHearts})
    a->AddParameter(t, engine::ParamKind::Trigger);

  int s_idle = a->AddState("Idle", anim::Clip("Idle", 0).clip);
  a->SetDefaultState(s_idle);
  for (const MenuPanel& panel : p.menuPanels) AddPanel(p, a, s_idle, panel);
  AddLockStates(p, a, s_idle);
  AddFade(p, a);
  mm->animator = a;
  p.mainMenu->GetComponent<MenuInFront>()->panels = p.menuPanels;
}

void BuildBackKey(GameSceneParts& p) {
  MenuManager* mm = p.mm;
  GameManager* gm = p.gm;
  engine::Scene& s = *p.scene;
  auto* key = mm->gameObject()->AddComponent<BackKey>();
  for (const MenuPanel& panel : p.menuPanels) {
    GameObject* back = s.Find(panel.back);
    key->panels.push_back({[mm, panel] { return IsOpen(*mm, panel); },
                           back ? back->GetComponent<engine::Button>() : nullptr});
  }
  // Under the sheets: the lock's ready screen, before START.
  key->panels.push_back(
      {[mm, gm] { return mm->leaveChestButton->activeInHierarchy() && !gm->playing(); },
       mm->leaveChestButton->GetComponent<engine::Button>()});
}

}  // namespace scenes
