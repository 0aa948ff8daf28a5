// The house spot: the rewarded video the game plays itself. A short film about the game's own
// economy in four beats: a lock is picked on its dial, the chest bursts open and pours coins,
// the coins grow the jewel tree, and an end card shows off the six chests. Around it sit what a
// player knows from every rewarded video: the "Ad" badge, the countdown to the reward, a close
// button and a progress bar.
//
// Everything is posed from the time into the break, in fractions of its length, so the short
// test spot plays the same film faster.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/house_spot.h"
#include "scenes/art.h"
#include "scenes/scenes.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vec2;
namespace pal = art::palette;

// --- timing, in fractions of the spot ---
// The dial beat: the needle sweeps and three pins are picked.
constexpr std::array<float, 3> kPinHits{0.09f, 0.17f, 0.25f};
// The dial beat ends: the padlock springs and the lid flies up.
constexpr float kUnlock = 0.30f;
constexpr float kLidOpen = 0.34f;
// Coins leave the chest in a stream, then arc over to the tree.
constexpr float kCoinsFrom = 0.36f;
constexpr float kCoinsTo = 0.62f;
constexpr float kCoinFlight = 0.07f;  // one coin's flight
// The stage pans: the chest moves left, the tree rises on the right.
constexpr float kPanFrom = 0.44f;
constexpr float kPanTo = 0.52f;
constexpr float kGrowFrom = 0.52f;
constexpr float kGrowTo = 0.76f;
constexpr float kEndCard = 0.78f;

constexpr int kCoins = 16;
constexpr int kTreeJewels = 7;
constexpr int kStars = 12;
constexpr int kRays = 12;
constexpr float kRayAlpha = 0.13f;

// --- layout (reference units, screen centre at the origin) ---
constexpr Vec2 kChestHome{0, -300};
constexpr Vec2 kChestAside{-250, -410};
constexpr Vec2 kTreeHome{250, -510};  // foot of the trunk
constexpr float kChestW = 440, kChestH = 270;
constexpr float kDialSize = 360;
constexpr float kCaptionY = 580;
// The grown tree's crown, from the foot of the trunk.
constexpr std::array<Vec2, 5> kLeafAt{{{-110, 330}, {110, 330}, {0, 430}, {-60, 500}, {70, 495}}};
constexpr std::array<Vec2, kTreeJewels> kJewelAt{
    {{-120, 320}, {0, 360}, {120, 320}, {-60, 440}, {70, 450}, {-150, 420}, {10, 530}}};

float Seg(float u, float a, float b) {
  return std::clamp((u - a) / (b - a), 0.0f, 1.0f);
}
float EaseOut(float x) {
  return 1 - (1 - x) * (1 - x) * (1 - x);
}
float EaseInOut(float x) {
  return x < 0.5f ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3.0f) / 2;
}
// Overshoots a little and settles: things that pop into view.
float Pop(float x) {
  constexpr float c1 = 1.70158f, c3 = c1 + 1;
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  return 1 + c3 * std::pow(x - 1, 3.0f) + c1 * std::pow(x - 1, 2.0f);
}
float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}
Vec2 Lerp(Vec2 a, Vec2 b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)};
}

void Place(GameObject* o, Vec2 p) {
  o->transform.localPosition = {p.x, p.y, 0};
}
void Scale(GameObject* o, float k) {
  o->transform.localScale = {k, k};
}

// The six chest types as the selector colours them.
struct ChestColours {
  Color body, trim;
};
constexpr std::array<ChestColours, 6> kChestColours{{
    {{0.55f, 0.34f, 0.18f, 1}, pal::kGold},
    {{0.36f, 0.24f, 0.66f, 1}, pal::kJewel},
    {{0.70f, 0.22f, 0.30f, 1}, pal::kGoldLight},
    {{0.18f, 0.50f, 0.40f, 1}, pal::kMint},
    {{0.22f, 0.30f, 0.55f, 1}, pal::kDrop},
    {{0.16f, 0.14f, 0.22f, 1}, pal::kRose},
}};

class ChestSpot : public platform::HouseSpot {
 public:
  bool Build(engine::Scene& s, GameObject* root, std::function<void()> close) override;
  void Pose(float t, float length) override;

 private:
  void BuildChest(engine::Scene& s, GameObject* stage);
  void BuildDial(engine::Scene& s, GameObject* stage);
  void BuildTree(engine::Scene& s, GameObject* stage);
  void BuildEndCard(engine::Scene& s, GameObject* root);
  void BuildFrame(engine::Scene& s, GameObject* root, std::function<void()> close);

  void PoseDial(float u, float t);
  void PoseChest(float u, float t);
  void PoseCoins(float u);
  void PoseTree(float u, float t);
  void PoseCaption(float u);
  void PoseFrame(float t, float length);

  std::array<Image*, kStars> stars_{};
  GameObject* rays_ = nullptr;
  std::array<Image*, kRays> rayImages_{};

  GameObject* chest_ = nullptr;
  GameObject* lid_ = nullptr;
  GameObject* glow_ = nullptr;
  engine::CanvasGroup* glowAlpha_ = nullptr;

  GameObject* dial_ = nullptr;
  engine::CanvasGroup* dialAlpha_ = nullptr;
  GameObject* needle_ = nullptr;
  GameObject* zone_ = nullptr;
  Image* zoneArc_ = nullptr;
  GameObject* flash_ = nullptr;
  engine::CanvasGroup* flashAlpha_ = nullptr;
  GameObject* padlock_ = nullptr;
  GameObject* shackle_ = nullptr;
  engine::CanvasGroup* padlockAlpha_ = nullptr;
  Text* pins_ = nullptr;
  int shownHits_ = -1;

  std::array<GameObject*, kCoins> coins_{};

  GameObject* tree_ = nullptr;
  GameObject* trunk_ = nullptr;
  std::array<GameObject*, 5> leaves_{};
  std::array<GameObject*, kTreeJewels> jewels_{};
  GameObject* treeGlow_ = nullptr;

  GameObject* stage_ = nullptr;
  GameObject* endCard_ = nullptr;
  Image* endGlow_ = nullptr;
  std::array<Text*, 2> endLines_{};
  std::array<GameObject*, 6> endChests_{};
  GameObject* endLogo_ = nullptr;

  GameObject* caption_ = nullptr;
  Text* title_ = nullptr;
  Text* line_ = nullptr;
  int beat_ = -1;

  Text* countdown_ = nullptr;
  int shownSeconds_ = -1;
  Image* progress_ = nullptr;
};

bool ChestSpot::Build(engine::Scene& s, GameObject* root, std::function<void()> close) {
  // The backdrop swallows every press: nothing of the game is reachable during a break.
  art::Veil(s, root, "videoBreak/backdrop", pal::kNight)->gradientTop = pal::kDusk;
  // As wide as the layout: it fades out at its edges, where a wider window goes on in plain sky.
  art::SoftGlow(s, root, "videoBreak/haze", {0, -120}, {1080, 1100}, {0.42f, 0.22f, 0.62f, 0.35f},
                8);
  const std::array<Vec2, kStars> star_at{
      {{-430, 700},
       {-300, 560},
       {-470, 320},
       {390, 660},
       {460, 430},
       {250, 760},
       {-160, 780},
       {140, 722},  // above the caption: behind its title a star reads as a mark on a letter
       {-420, -640},
       {430, -600},
       {-260, -760},
       {300, -780}}};
  for (int i = 0; i < kStars; ++i) {
    float size = 18.0f + 10.0f * static_cast<float>(i % 3);
    stars_[static_cast<std::size_t>(i)] =
        art::Shape(s, root, art::Part(root, "star" + std::to_string(i)), Image::Shape::Star,
                   star_at[static_cast<std::size_t>(i)], {size, size}, pal::kGoldLight);
  }

  stage_ = art::Node(s, root, "videoBreak/stage", {0, 0}, {1080, 1920});
  // Light rays behind the open chest. They fade ray by ray, not as a group: light adds up where
  // they cross, and a group's fade would be drawn into a picture of its own every frame.
  rays_ = art::Node(s, stage_, "videoBreak/rays", kChestHome, {900, 900}, false);
  for (int i = 0; i < kRays; ++i) {
    GameObject* arm = art::Node(s, rays_, art::Part(rays_, "arm" + std::to_string(i)), {0, 0});
    arm->transform.localRotation = 360.0f / kRays * static_cast<float>(i);
    // Warm and faint, so they read as light over the night rather than as spokes.
    rayImages_[static_cast<std::size_t>(i)] =
        art::Rounded(s, arm, art::Part(arm, "ray"), {0, 300}, {54, 520}, 27,
                     pal::kGoldLight.WithAlpha(kRayAlpha), pal::kGoldLight.WithAlpha(0.0f));
  }
  glow_ = art::SoftGlow(s, stage_, "videoBreak/chestGlow", kChestHome, {720, 560},
                        pal::kGold.WithAlpha(0.75f), 7);
  glowAlpha_ = art::Group(glow_, 0);

  BuildTree(s, stage_);
  BuildChest(s, stage_);
  BuildDial(s, stage_);
  for (int i = 0; i < kCoins; ++i)
    coins_[static_cast<std::size_t>(i)] =
        art::CoinIcon(s, stage_, art::Part(stage_, "coin" + std::to_string(i)), kChestHome, 64);

  BuildEndCard(s, root);
  BuildFrame(s, root, std::move(close));
  return true;
}

// A chest whose lid opens: the lid turns about its left hinge.
void ChestSpot::BuildChest(engine::Scene& s, GameObject* stage) {
  const ChestColours c = kChestColours[0];
  const Color dark{0.33f, 0.19f, 0.09f, 1};
  chest_ = art::Node(s, stage, "videoBreak/chest", kChestHome, {kChestW, kChestH * 1.6f});
  art::Shape(s, chest_, art::Part(chest_, "shadow"), Image::Shape::Ellipse, {0, -kChestH * 0.55f},
             {kChestW * 1.2f, 70}, {0, 0, 0.02f, 0.5f});
  // The mouth: dark inside and the gold that waits in it, seen once the lid is up.
  art::Rounded(s, chest_, art::Part(chest_, "mouth"), {0, kChestH * 0.44f}, {kChestW * 0.94f, 70},
               30, {0.12f, 0.06f, 0.03f, 1});
  art::Shape(s, chest_, art::Part(chest_, "hoard"), Image::Shape::Ellipse, {0, kChestH * 0.47f},
             {kChestW * 0.8f, 50}, pal::kGold);
  art::Rounded(s, chest_, art::Part(chest_, "box"), {0, 0}, {kChestW, kChestH}, 26, dark, c.body);
  for (float x : {-0.33f, 0.33f})
    art::Rounded(s, chest_, art::Part(chest_, x < 0 ? "bandL" : "bandR"), {kChestW * x, 0},
                 {42, kChestH}, 8, pal::kGoldDeep, c.trim);
  art::Rounded(s, chest_, art::Part(chest_, "foot"), {0, -kChestH * 0.46f}, {kChestW * 1.03f, 28},
               10, pal::kGoldDeep);
  art::Rounded(s, chest_, art::Part(chest_, "plate"), {0, kChestH * 0.08f}, {110, 130}, 18,
               pal::kGoldDeep, c.trim);
  art::Shape(s, chest_, art::Part(chest_, "keyhole"), Image::Shape::Keyhole, {0, kChestH * 0.06f},
             {34, 64}, {0.08f, 0.05f, 0.10f, 1});

  // Lid: pivot on the left end of the box's top edge.
  lid_ = art::Node(s, chest_, "videoBreak/lid", {-kChestW * 0.5f, kChestH * 0.5f}, {10, 10});
  art::Shape(s, lid_, art::Part(lid_, "dome"), Image::Shape::Ellipse, {kChestW * 0.5f, 22},
             {kChestW, 190}, c.body);
  art::Rounded(s, lid_, art::Part(lid_, "rim"), {kChestW * 0.5f, 4}, {kChestW * 1.04f, 34}, 12,
               pal::kGoldDeep, c.trim);
  for (float x : {0.17f, 0.83f})
    art::Rounded(s, lid_, art::Part(lid_, x < 0.5f ? "bandL" : "bandR"), {kChestW * x, 50},
                 {42, 92}, 8, pal::kGoldDeep, c.trim);
}

// The game's dial around the padlock: a needle sweeps and stops in the zone three times.
void ChestSpot::BuildDial(engine::Scene& s, GameObject* stage) {
  dial_ = art::Node(s, stage, "videoBreak/dial", {kChestHome.x, kChestHome.y + 520},
                    {kDialSize, kDialSize});
  dialAlpha_ = art::Group(dial_);
  art::Shape(s, dial_, art::Part(dial_, "face"), Image::Shape::Ellipse, {0, 0},
             {kDialSize, kDialSize}, {0.06f, 0.05f, 0.14f, 0.95f});
  Image* track = art::Shape(s, dial_, art::Part(dial_, "track"), Image::Shape::Ring, {0, 0},
                            {kDialSize, kDialSize}, pal::kPanelRim);
  track->ringThickness = 0.08f;
  zone_ = art::Node(s, dial_, art::Part(dial_, "zonePivot"), {0, 0}, {kDialSize, kDialSize});
  zoneArc_ = art::Shape(s, zone_, art::Part(dial_, "zone"), Image::Shape::Ring, {0, 0},
                        {kDialSize, kDialSize}, pal::kMint);
  zoneArc_->ringThickness = 0.16f;
  zoneArc_->fillMethod = Image::FillMethod::Radial360;
  zoneArc_->fillAmount = 0.12f;
  flash_ = art::Node(s, dial_, art::Part(dial_, "flash"), {0, 0}, {kDialSize, kDialSize});
  flashAlpha_ = art::Group(flash_, 0);
  Image* ring = art::Shape(s, flash_, art::Part(flash_, "ring"), Image::Shape::Ring, {0, 0},
                           {kDialSize * 1.1f, kDialSize * 1.1f}, pal::kGoldLight);
  ring->ringThickness = 0.06f;
  needle_ = art::Node(s, dial_, art::Part(dial_, "needle"), {0, 0}, {20, 20});
  art::Rounded(s, needle_, art::Part(needle_, "bar"), {0, kDialSize * 0.27f},
               {16, kDialSize * 0.42f}, 8, pal::kCream);
  art::Shape(s, dial_, art::Part(dial_, "hub"), Image::Shape::Ellipse, {0, 0}, {44, 44},
             pal::kGold);
  padlock_ = art::PadlockIcon(s, dial_, "videoBreak/padlock", {0, -8}, 150);
  padlockAlpha_ = art::Group(padlock_);
  shackle_ = padlock_->children().front();
  // The pins still to pick, on a tag below the dial as the lock screen shows them.
  GameObject* tag =
      art::Node(s, dial_, art::Part(dial_, "pinTag"), {0, -kDialSize * 0.5f - 30}, {120, 64});
  art::Rounded(s, tag, art::Part(tag, "bg"), {0, 0}, {120, 64}, 32, pal::kPanelRim, pal::kPanelTop);
  pins_ = art::Label(s, tag, art::Part(tag, "pins"), "3", {0, 0}, {120, 64}, 46, pal::kCream);
}

// The jewel tree, grown from a sapling: the trunk stretches, leaves pop, jewels ripen.
void ChestSpot::BuildTree(engine::Scene& s, GameObject* stage) {
  tree_ = art::Node(s, stage, "videoBreak/tree", kTreeHome, {600, 800}, false);
  treeGlow_ = art::SoftGlow(s, tree_, art::Part(tree_, "glow"), {0, 380}, {700, 700},
                            pal::kJewel.WithAlpha(0.35f), 6);
  art::Shape(s, tree_, art::Part(tree_, "shadow"), Image::Shape::Ellipse, {0, 0}, {420, 60},
             {0, 0, 0.02f, 0.5f});
  // The trunk grows from its foot: its pivot sits on the ground.
  trunk_ = art::Node(s, tree_, art::Part(tree_, "trunkPivot"), {0, 0}, {80, 300});
  art::Rounded(s, trunk_, art::Part(tree_, "trunk"), {0, 150}, {70, 300}, 22, pal::kBark,
               {0.55f, 0.36f, 0.22f, 1});
  for (std::size_t i = 0; i < kLeafAt.size(); ++i) {
    float size = i < 2 ? 250.0f : 270.0f;
    Color green = i % 2 ? Color{0.22f, 0.64f, 0.36f, 1} : pal::kLeaf;
    leaves_[i] = art::Shape(s, tree_, art::Part(tree_, "leaf" + std::to_string(i)),
                            Image::Shape::Ellipse, kLeafAt[i], {size, size * 0.9f}, green)
                     ->gameObject();
  }
  for (std::size_t i = 0; i < kJewelAt.size(); ++i)
    jewels_[i] =
        art::GemIcon(s, tree_, art::Part(tree_, "jewel" + std::to_string(i)), kJewelAt[i], 56);
}

void ChestSpot::BuildEndCard(engine::Scene& s, GameObject* root) {
  // Its parts come in one by one (the glow and the lines fade, the rest pops), so nothing of it
  // is faded as a group.
  endCard_ = art::Node(s, root, "videoBreak/endCard", {0, 0}, {1080, 1920}, false);
  endGlow_ = art::SoftGlow(s, endCard_, art::Part(endCard_, "glow"), {0, 260}, {900, 600},
                           pal::kGold.WithAlpha(0.30f), 6)
                 ->GetComponent<Image>();
  endLogo_ = art::Node(s, endCard_, art::Part(endCard_, "logo"), {0, 300}, {800, 300});
  art::PadlockIcon(s, endLogo_, art::Part(endLogo_, "lock"), {0, 150}, 170);
  art::Label(s, endLogo_, art::Part(endLogo_, "name"), "pinpick", {0, -10}, {900, 180}, 168,
             pal::kGold);
  endLines_[0] = art::Label(s, endCard_, art::Part(endCard_, "tagline"), "One finger. Six chests.",
                            {0, 90}, {900, 80}, 56, pal::kCream);
  for (std::size_t i = 0; i < endChests_.size(); ++i) {
    float x = (static_cast<float>(i % 3) - 1.0f) * 290.0f;
    float y = i < 3 ? -140.0f : -390.0f;
    GameObject* slot =
        art::Node(s, endCard_, art::Part(endCard_, "slot" + std::to_string(i)), {x, y}, {240, 220});
    art::Rounded(s, slot, art::Part(slot, "tile"), {0, 0}, {240, 220}, 36,
                 {0.10f, 0.08f, 0.20f, 0.9f}, {0.20f, 0.16f, 0.36f, 0.9f});
    art::ChestIcon(s, slot, art::Part(slot, "chest"), {0, 6}, 160, kChestColours[i].body,
                   kChestColours[i].trim);
    endChests_[i] = slot;
  }
  endLines_[1] =
      art::Label(s, endCard_, art::Part(endCard_, "more"), "Keep picking: the tree is waiting.",
                 {0, -600}, {900, 70}, 46, pal::kMuted);
}

// What every rewarded video has: who is talking, how long until the reward, a way out.
void ChestSpot::BuildFrame(engine::Scene& s, GameObject* root, std::function<void()> close) {
  // The two lines fade each by its own colour: they never overlap, so they need no group.
  caption_ = art::Node(s, root, "videoBreak/caption", {0, kCaptionY}, {1000, 260});
  title_ = art::Label(s, caption_, art::Part(caption_, "title"), "", {0, 40}, {1040, 120}, 80,
                      pal::kGold);
  line_ = art::Label(s, caption_, art::Part(caption_, "line"), "", {0, -60}, {960, 70}, 46,
                     pal::kCream);
  // Room for the longest caption, so that changing beats allocates nothing.
  title_->text.reserve(64);
  line_->text.reserve(64);

  GameObject* badge = art::Node(s, root, "videoBreak/badge", {-430, 860}, {120, 64});
  art::Rounded(s, badge, art::Part(badge, "bg"), {0, 0}, {120, 64}, 18, {0, 0, 0, 0.45f});
  art::Label(s, badge, art::Part(badge, "text"), "Ad", {0, 0}, {120, 64}, 40, pal::kCream);

  GameObject* pill = art::Node(s, root, "videoBreak/countdown", {130, 860}, {460, 84});
  art::Rounded(s, pill, art::Part(pill, "bg"), {0, 0}, {460, 84}, 42, {0, 0, 0, 0.45f});
  art::CoinIcon(s, pill, art::Part(pill, "coin"), {-186, 0}, 50);
  countdown_ =
      art::Label(s, pill, art::Part(pill, "text"), "", {24, 0}, {400, 84}, 42, pal::kCream);

  art::BuiltButton x = art::MakeButton(s, root, "videoClose", {450, 860}, {110, 110},
                                       art::SlateButton(), "", 0, std::move(close));
  for (float turn : {45.0f, -45.0f})
    art::Rounded(s, x.root, art::Part(x.root, turn > 0 ? "barA" : "barB"), {0, 0}, {64, 14}, 7,
                 pal::kCream)
        ->transform()
        .localRotation = turn;

  art::Rounded(s, root, "videoBreak/track", {0, -930}, {1080, 14}, 0, {1, 1, 1, 0.14f});
  progress_ = art::Rounded(s, root, "videoBreak/progress", {-540, -930}, {0, 14}, 0, pal::kGold);
}

void ChestSpot::Pose(float t, float length) {
  const float u = length > 0 ? std::clamp(t / length, 0.0f, 1.0f) : 1.0f;
  for (int i = 0; i < kStars; ++i) {
    float twinkle = 0.5f + 0.5f * std::sin(t * (1.7f + 0.23f * static_cast<float>(i)) +
                                           static_cast<float>(i) * 1.3f);
    stars_[static_cast<std::size_t>(i)]->color.a = 0.15f + 0.6f * twinkle;
  }
  PoseDial(u, t);
  PoseChest(u, t);
  PoseCoins(u);
  PoseTree(u, t);
  // The end card takes the screen from the stage: the stage drops away below, shrinking, as the
  // card's parts come in.
  const float leave = Seg(u, kEndCard, kEndCard + 0.05f);
  stage_->SetActive(leave < 1);
  Place(stage_, {0, -1300 * leave * leave});
  Scale(stage_, 1 - 0.35f * leave);
  const float end = EaseInOut(leave);
  endCard_->SetActive(u >= kEndCard);
  endGlow_->color.a = 0.30f * end;
  endLines_[0]->color.a = end;
  endLines_[1]->color.a = Seg(u, kEndCard + 0.08f, kEndCard + 0.12f);
  Scale(endLogo_, Pop(Seg(u, kEndCard, kEndCard + 0.06f)) * (1 + 0.03f * std::sin(t * 3.0f)));
  for (std::size_t i = 0; i < endChests_.size(); ++i) {
    float from = kEndCard + 0.03f + 0.015f * static_cast<float>(i);
    Scale(endChests_[i], Pop(Seg(u, from, from + 0.05f)));
  }
  PoseCaption(u);
  PoseFrame(t, length);
}

void ChestSpot::PoseDial(float u, float t) {
  // The needle turns once a second and a pin falls at every hit; each hit moves the zone on.
  int hits = 0;
  for (float h : kPinHits) hits += u >= h ? 1 : 0;
  if (hits != shownHits_) {
    shownHits_ = hits;
    pins_->text = std::to_string(static_cast<int>(kPinHits.size()) - hits);
  }
  const float appear = Pop(Seg(u, 0.0f, 0.05f));
  const float leave = Seg(u, kUnlock + 0.02f, kUnlock + 0.07f);
  Scale(dial_, appear * (1 - 0.3f * leave));
  dialAlpha_->alpha = 1 - leave;
  const std::array<float, 4> zone_turn{-40.0f, 110.0f, -160.0f, 20.0f};
  zone_->transform.localRotation = zone_turn[static_cast<std::size_t>(hits)];
  // The needle points into the zone's arc at each hit: the arc starts at the zone's rotation
  // and runs clockwise over 12% of the circle.
  float needle = -360.0f * t * 0.8f;
  for (std::size_t i = 0; i < kPinHits.size(); ++i) {
    float since = u - kPinHits[i];
    if (since >= 0 && since < 0.012f) needle = zone_turn[i] - 21.6f;
  }
  needle_->transform.localRotation = needle;
  float flash = 0;
  for (float h : kPinHits) flash = std::max(flash, 1 - Seg(u, h, h + 0.03f) - (u < h ? 1 : 0));
  flashAlpha_->alpha = std::max(flash, 0.0f);
  Scale(flash_, 1 + 0.15f * (1 - flash));
  // Unlocked: the shackle springs up and the padlock falls away.
  shackle_->transform.localPosition.y =
      150 * 0.16f + 40 * EaseOut(Seg(u, kUnlock - 0.02f, kUnlock));
  padlock_->transform.localPosition.y = -8 - 260 * Seg(u, kUnlock + 0.01f, kUnlock + 0.06f);
  padlockAlpha_->alpha = 1 - Seg(u, kUnlock + 0.02f, kUnlock + 0.06f);
}

void ChestSpot::PoseChest(float u, float t) {
  const float in = Pop(Seg(u, 0.0f, 0.06f));
  // A rattle with every pin, then the lid flies open and settles.
  float rattle = 0;
  for (float h : kPinHits) {
    float k = Seg(u, h, h + 0.03f);
    if (k > 0 && k < 1) rattle += std::sin(k * 30.0f) * (1 - k) * 5.0f;
  }
  const float pan = EaseInOut(Seg(u, kPanFrom, kPanTo));
  Place(chest_, Lerp(kChestHome, kChestAside, pan));
  chest_->transform.localRotation = rattle;
  Scale(chest_, in * Lerp(1.0f, 0.72f, pan));
  const float open = Pop(Seg(u, kLidOpen, kLidOpen + 0.05f));
  lid_->transform.localRotation = 62.0f * open;
  // The glow and rays burst out of the open chest and follow it aside.
  const float burst = Seg(u, kLidOpen, kLidOpen + 0.04f) * (1 - 0.6f * Seg(u, kPanTo, kEndCard));
  Vec2 mouth = Lerp({kChestHome.x, kChestHome.y + 150}, {kChestAside.x, kChestAside.y + 110}, pan);
  Place(glow_, mouth);
  Scale(glow_,
        0.4f + 0.7f * EaseOut(Seg(u, kLidOpen, kLidOpen + 0.06f)) + 0.04f * std::sin(t * 5.0f));
  glowAlpha_->alpha = burst;
  Place(rays_, mouth);
  Scale(rays_, Lerp(1.0f, 0.75f, pan));
  rays_->transform.localRotation = t * 14.0f;
  rays_->SetActive(burst > 0);
  for (Image* ray : rayImages_) ray->color.a = kRayAlpha * burst;
}

void ChestSpot::PoseCoins(float u) {
  const float pan = EaseInOut(Seg(u, kPanFrom, kPanTo));
  const Vec2 mouth =
      Lerp({kChestHome.x, kChestHome.y + 150}, {kChestAside.x, kChestAside.y + 110}, pan);
  for (int i = 0; i < kCoins; ++i) {
    GameObject* coin = coins_[static_cast<std::size_t>(i)];
    const float start =
        kCoinsFrom + (kCoinsTo - kCoinFlight - kCoinsFrom) * static_cast<float>(i) / (kCoins - 1);
    const float k = Seg(u, start, start + kCoinFlight);
    const bool flying = u >= start && k < 1;
    coin->SetActive(flying);
    if (!flying) continue;
    // The early coins fountain up and fall back round the chest; once the tree stands, they
    // arc over into its crown.
    const bool to_tree = start >= kPanFrom;
    const float side = (i % 2 ? 1.0f : -1.0f) * (0.4f + 0.15f * static_cast<float>(i % 4));
    const Vec2 target = to_tree ? Vec2{kTreeHome.x + 60.0f * side, kTreeHome.y + 400}
                                : Vec2{mouth.x + 330.0f * side, mouth.y - 240};
    const float height = to_tree ? 420.0f : 380.0f + 40.0f * static_cast<float>(i % 3);
    Vec2 p = Lerp(mouth, target, k);
    p.y += height * 4 * k * (1 - k);
    Place(coin, p);
    Scale(coin, to_tree ? Lerp(1.0f, 0.6f, k) : 1.0f);
    coin->transform.localRotation = 0;
  }
}

void ChestSpot::PoseTree(float u, float t) {
  const float rise = EaseOut(Seg(u, kPanFrom + 0.02f, kPanTo));
  // Rises out of the ground from its foot as it slides in.
  tree_->SetActive(rise > 0);
  Scale(tree_, rise);
  Place(tree_, {kTreeHome.x + 200 * (1 - rise), kTreeHome.y});
  const float grow = Seg(u, kGrowFrom, kGrowTo);
  // Grows in stages as coins arrive, like the real tree: a step, a pause, the next step.
  const float stepped =
      std::floor(grow * 5.0f) / 5.0f + EaseOut(std::fmod(grow * 5.0f, 1.0f)) / 5.0f;
  const float g = grow >= 1 ? 1.0f : stepped;
  trunk_->transform.localScale = {Lerp(0.6f, 1.0f, g), Lerp(0.35f, 1.0f, g)};
  for (std::size_t i = 0; i < leaves_.size(); ++i) {
    float from = 0.12f * static_cast<float>(i);
    float k = Pop(std::clamp((g * 1.3f - from) / 0.5f, 0.0f, 1.0f));
    Scale(leaves_[i],
          Lerp(0.25f, 1.0f, k) * (1 + 0.02f * std::sin(t * 2.0f + static_cast<float>(i))));
    // A sapling keeps its leaves close to the trunk; they spread as it grows.
    Place(leaves_[i], {kLeafAt[i].x * Lerp(0.4f, 1.0f, g), kLeafAt[i].y * Lerp(0.45f, 1.0f, g)});
  }
  for (std::size_t i = 0; i < jewels_.size(); ++i) {
    float from = 0.45f + 0.07f * static_cast<float>(i);
    float k = Pop(Seg(grow, from, from + 0.12f));
    Scale(jewels_[i], k * (1 + 0.08f * std::sin(t * 4.0f + static_cast<float>(i))));
    Place(jewels_[i], {kJewelAt[i].x * Lerp(0.4f, 1.0f, g), kJewelAt[i].y * Lerp(0.45f, 1.0f, g)});
  }
  Scale(treeGlow_, 0.6f + 0.5f * g);
}

void ChestSpot::PoseCaption(float u) {
  struct Beat {
    float from;
    const char* title;
    const char* line;
  };
  static constexpr std::array<Beat, 4> kBeats{{
      {0.0f, "Pick the lock", "Tap while the needle is in the zone"},
      {kUnlock, "Crack it open!", "Every chest is full of coins"},
      {kPanFrom, "Grow the jewel tree", "Coins make it grow. It bears jewels."},
      {kEndCard, "", ""},
  }};
  int beat = 0;
  for (std::size_t i = 0; i < kBeats.size(); ++i)
    if (u >= kBeats[i].from) beat = static_cast<int>(i);
  const Beat& b = kBeats[static_cast<std::size_t>(beat)];
  if (beat != beat_) {
    beat_ = beat;
    title_->text.assign(b.title);
    line_->text.assign(b.line);
  }
  const float next = beat + 1 < static_cast<int>(kBeats.size())
                         ? kBeats[static_cast<std::size_t>(beat + 1)].from
                         : 1.0f;
  const float fade_in = Seg(u, b.from, b.from + 0.03f);
  const float fade_out = 1 - Seg(u, next - 0.02f, next);
  const float shown = std::min(fade_in, fade_out);
  title_->color.a = shown;
  line_->color.a = shown;
  caption_->transform.localPosition.y = kCaptionY - 30 * (1 - EaseOut(fade_in));
}

void ChestSpot::PoseFrame(float t, float length) {
  const int left = std::max(0, static_cast<int>(std::ceil(length - t - 1e-4f)));
  if (left != shownSeconds_) {
    shownSeconds_ = left;
    countdown_->SetText("Reward in " + std::to_string(left) + " s");
  }
  const float w = length > 0 ? engine::kReferenceWidth * std::clamp(t / length, 0.0f, 1.0f) : 0;
  progress_->transform().size.x = w;
  progress_->transform().localPosition.x = -engine::kReferenceWidth / 2 + w / 2;
}

}  // namespace

std::unique_ptr<platform::HouseSpot> MakeHouseSpot() {
  return std::make_unique<ChestSpot>();
}
