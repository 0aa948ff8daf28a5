// The jewel tree: its six stage models beside the chest stand (the camera pans over to them),
// the grow animation between stages, and the tree sheet with the growth bar, the grow and
// harvest buttons and the harvest countdown.

#include <string>

#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/physics.h"
#include "progression/level_arrays.h"
#include "rewards/tree_manager.h"
#include "scenes/anim.h"
#include "scenes/art.h"
#include "scenes/game_scene_parts.h"
#include "screens/menu_manager.h"

namespace scenes {
namespace {

using anim::AnimProperty;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Vec2;
namespace pal = art::palette;

constexpr int kTreeStages = LevelArrays::kTreeStages;

constexpr Color kGrass{0.20f, 0.50f, 0.30f, 1};
constexpr Color kGrassTop{0.32f, 0.70f, 0.38f, 1};
constexpr Color kSoil{0.30f, 0.19f, 0.13f, 1};
constexpr Color kSoilTop{0.45f, 0.29f, 0.19f, 1};
constexpr Color kBarkLight{0.58f, 0.38f, 0.23f, 1};
constexpr Color kLeafDeep{0.13f, 0.42f, 0.27f, 1};
constexpr Color kLeafMid{0.22f, 0.62f, 0.35f, 1};
constexpr Color kLeafLight{0.45f, 0.84f, 0.46f, 1};
// The jewels the tree bears, in the order they appear as it grows.
constexpr Color kJewels[] = {pal::kJewel, pal::kRose, pal::kMint, pal::kGold, pal::kViolet};

// The patch of ground the tree stands on: one for every stage, so that a change of stage only
// changes the plant. World units, the foot of the trunk at the origin.
void Ground(engine::Scene& s, GameObject* m) {
  art::Shape(s, m, art::Part(m, "shadow"), Image::Shape::Ellipse, {0, -0.15f}, {6.4f, 1.3f},
             {0, 0, 0.02f, 0.5f});
  art::Shape(s, m, art::Part(m, "grass"), Image::Shape::Ellipse, {0, 0}, {5.6f, 1.1f}, kGrass)
      ->gradientTop = kGrassTop;
  art::Shape(s, m, art::Part(m, "soil"), Image::Shape::Ellipse, {0, 0.02f}, {1.7f, 0.42f}, kSoil)
      ->gradientTop = kSoilTop;
  const Vec2 pebbles[] = {{-1.9f, 0.1f}, {2.1f, -0.05f}, {-1.3f, -0.25f}, {1.5f, 0.22f}};
  for (int i = 0; i < 4; ++i)
    art::Shape(s, m, art::Part(m, "pebble" + std::to_string(i)), Image::Shape::Ellipse, pebbles[i],
               {0.22f, 0.13f}, {0.55f, 0.52f, 0.62f, 1});
  const Vec2 tufts[] = {{-2.4f, 0.05f}, {2.5f, 0.1f}, {-0.9f, 0.3f}, {0.95f, -0.3f}};
  for (int i = 0; i < 4; ++i) {
    GameObject* tuft = art::Node(s, m, art::Part(m, "tuft" + std::to_string(i)), tufts[i]);
    for (int b = 0; b < 3; ++b) {
      Image* blade = art::Rounded(s, tuft, art::Part(tuft, std::to_string(b)),
                                  {0.06f * static_cast<float>(b - 1), 0.1f}, {0.05f, 0.24f}, 0.02f,
                                  kLeafLight);
      blade->gameObject()->transform.localRotation = -22.0f * static_cast<float>(b - 1);
    }
  }
}

// A leaf on a stem at `at`, pointing `angle` degrees from straight up.
void Leaf(engine::Scene& s, GameObject* parent, const std::string& name, Vec2 at, float angle,
          Vec2 size, Color color) {
  GameObject* pivot = art::Node(s, parent, name, at);
  pivot->transform.localRotation = angle;
  art::Shape(s, pivot, art::Part(pivot, "blade"), Image::Shape::Ellipse, {0, size.y * 0.5f}, size,
             color)
      ->gradientTop = kLeafLight;
}

// A branch from `at`, leaning `angle` degrees from straight up.
void Branch(engine::Scene& s, GameObject* parent, const std::string& name, Vec2 at, float angle,
            float length, float width) {
  GameObject* pivot = art::Node(s, parent, name, at);
  pivot->transform.localRotation = angle;
  art::Rounded(s, pivot, art::Part(pivot, "wood"), {0, length * 0.5f}, {width, length},
               width * 0.4f, pal::kBark, kBarkLight);
}

struct Blob {
  float x, y, r;
};
// A crown of overlapping leaf masses: a deep layer behind, the body, and light tops in front.
void Crown(engine::Scene& s, GameObject* m, const Blob* blobs, int n) {
  for (int layer = 0; layer < 3; ++layer) {
    const Color c = layer == 0 ? kLeafDeep : layer == 1 ? kLeafMid : kLeafLight;
    const float k = layer == 0 ? 1.08f : layer == 1 ? 0.94f : 0.42f;
    for (int i = 0; i < n; ++i) {
      const Blob& b = blobs[i];
      Vec2 at{b.x + (layer == 2 ? -0.18f * b.r : 0), b.y + (layer == 0   ? -0.06f
                                                            : layer == 2 ? 0.26f * b.r
                                                                         : 0)};
      Image* e =
          art::Shape(s, m, art::Part(m, "crown" + std::to_string(layer) + "_" + std::to_string(i)),
                     Image::Shape::Ellipse, at, {2 * b.r * k, 1.86f * b.r * k}, c);
      if (layer == 1) e->gradientTop = {0.30f, 0.72f, 0.40f, 1};
      if (layer == 2) e->color = c.WithAlpha(0.55f);
    }
  }
}

void Jewels(engine::Scene& s, GameObject* m, const Vec2* at, int n, float size) {
  for (int i = 0; i < n; ++i) {
    const Color c = kJewels[i % 5];
    art::SoftGlow(s, m, art::Part(m, "jewelGlow" + std::to_string(i)), at[i],
                  {size * 2.4f, size * 2.4f}, c.WithAlpha(0.35f), 3);
    art::Rounded(s, m, art::Part(m, "jewelStalk" + std::to_string(i)),
                 {at[i].x, at[i].y + size * 0.55f}, {0.03f, size * 0.5f}, 0.01f, pal::kBark);
    art::Shape(s, m, art::Part(m, "jewel" + std::to_string(i)), Image::Shape::Gem, at[i],
               {size, size * 0.86f}, c);
  }
}

void Trunk(engine::Scene& s, GameObject* m, float height, float width) {
  art::Rounded(s, m, art::Part(m, "roots"), {0, 0.08f}, {width * 1.9f, 0.22f}, 0.1f, pal::kBark);
  art::Rounded(s, m, art::Part(m, "trunk"), {0, height * 0.5f}, {width, height}, width * 0.35f,
               pal::kBark, kBarkLight);
  art::Rounded(s, m, art::Part(m, "trunkLight"), {-width * 0.22f, height * 0.48f},
               {width * 0.18f, height * 0.8f}, width * 0.09f, {0.66f, 0.45f, 0.28f, 0.6f});
}

// Stage 0 bare ground, 1 a sprout, 2 a sapling, 3 a young tree bearing its first jewels, 4 a
// grown tree, 5 a full tree hung with jewels.
void TreeArt(engine::Scene& s, GameObject* m, int stage) {
  switch (stage) {
    case 0:
      // Freshly dug: a seed waiting in the soil.
      art::Shape(s, m, art::Part(m, "hole"), Image::Shape::Ellipse, {0, 0.04f}, {0.7f, 0.16f},
                 {0.16f, 0.09f, 0.07f, 1});
      art::Shape(s, m, art::Part(m, "seed"), Image::Shape::Drop, {0, 0.1f}, {0.16f, 0.22f},
                 {0.80f, 0.62f, 0.36f, 1});
      break;
    case 1:
      art::Rounded(s, m, art::Part(m, "stem"), {0, 0.3f}, {0.07f, 0.6f}, 0.03f, kLeafMid);
      Leaf(s, m, art::Part(m, "leafL"), {0, 0.5f}, 58, {0.44f, 0.66f}, kLeafMid);
      Leaf(s, m, art::Part(m, "leafR"), {0, 0.58f}, -52, {0.42f, 0.62f}, kLeafMid);
      Leaf(s, m, art::Part(m, "bud"), {0, 0.6f}, 0, {0.26f, 0.4f}, kLeafLight);
      break;
    case 2: {
      Trunk(s, m, 1.4f, 0.16f);
      Branch(s, m, art::Part(m, "branchL"), {0, 0.9f}, 40, 0.6f, 0.08f);
      Branch(s, m, art::Part(m, "branchR"), {0, 1.05f}, -38, 0.55f, 0.08f);
      const Blob blobs[] = {{-0.45f, 1.45f, 0.42f}, {0.45f, 1.5f, 0.4f}, {0, 1.8f, 0.5f}};
      Crown(s, m, blobs, 3);
      break;
    }
    case 3: {
      Trunk(s, m, 2.1f, 0.3f);
      Branch(s, m, art::Part(m, "branchL"), {0, 1.3f}, 45, 0.9f, 0.14f);
      Branch(s, m, art::Part(m, "branchR"), {0, 1.5f}, -42, 0.85f, 0.13f);
      const Blob blobs[] = {{-0.85f, 2.1f, 0.6f},
                            {0.85f, 2.15f, 0.58f},
                            {0, 2.6f, 0.75f},
                            {-0.4f, 2.05f, 0.55f},
                            {0.4f, 2.0f, 0.55f}};
      Crown(s, m, blobs, 5);
      const Vec2 at[] = {{-0.7f, 1.85f}, {0.75f, 1.95f}, {0.1f, 2.55f}};
      Jewels(s, m, at, 3, 0.26f);
      break;
    }
    case 4: {
      Trunk(s, m, 2.6f, 0.42f);
      Branch(s, m, art::Part(m, "branchL"), {0, 1.5f}, 50, 1.3f, 0.18f);
      Branch(s, m, art::Part(m, "branchR"), {0, 1.8f}, -48, 1.25f, 0.17f);
      Branch(s, m, art::Part(m, "branchT"), {0, 2.3f}, 8, 0.9f, 0.14f);
      const Blob blobs[] = {{-1.35f, 2.55f, 0.72f}, {1.35f, 2.6f, 0.7f}, {-0.6f, 3.25f, 0.85f},
                            {0.65f, 3.3f, 0.85f},   {0, 2.55f, 0.8f},    {0, 3.7f, 0.7f}};
      Crown(s, m, blobs, 6);
      const Vec2 at[] = {{-1.3f, 2.2f}, {1.25f, 2.3f},  {-0.2f, 2.3f},
                         {0.7f, 3.05f}, {-0.8f, 3.05f}, {0.1f, 3.75f}};
      Jewels(s, m, at, 6, 0.3f);
      break;
    }
    default: {
      art::SoftGlow(s, m, art::Part(m, "aura"), {0, 3.2f}, {7.5f, 6.2f},
                    {0.45f, 0.85f, 0.95f, 0.25f}, 5);
      Trunk(s, m, 2.9f, 0.56f);
      Branch(s, m, art::Part(m, "branchL"), {0, 1.6f}, 55, 1.7f, 0.22f);
      Branch(s, m, art::Part(m, "branchR"), {0, 1.9f}, -52, 1.65f, 0.21f);
      Branch(s, m, art::Part(m, "branchTL"), {0, 2.5f}, 25, 1.2f, 0.16f);
      Branch(s, m, art::Part(m, "branchTR"), {0, 2.6f}, -22, 1.2f, 0.16f);
      const Blob blobs[] = {{-1.9f, 2.7f, 0.8f},  {1.9f, 2.75f, 0.8f}, {-1.1f, 3.5f, 0.95f},
                            {1.1f, 3.55f, 0.95f}, {0, 2.8f, 0.9f},     {0, 4.1f, 0.9f},
                            {-0.55f, 4.5f, 0.6f}, {0.6f, 4.45f, 0.6f}};
      Crown(s, m, blobs, 8);
      const Vec2 at[] = {{-1.95f, 2.3f}, {1.9f, 2.35f}, {-0.9f, 2.55f}, {0.85f, 2.6f},
                         {-1.5f, 3.35f}, {1.45f, 3.4f}, {0, 3.3f},      {-0.55f, 4.05f},
                         {0.6f, 4.1f},   {0.05f, 4.75f}};
      Jewels(s, m, at, 10, 0.34f);
      break;
    }
  }
}

// A label over an icon-sized gap inside a button: "<amount> <icon>".
engine::Text* AmountRow(engine::Scene& s, GameObject* button, const std::string& name, Vec2 at) {
  return art::Label(s, button, name, "0", at, {180, 60}, 46, pal::kCream,
                    engine::Text::Align::Right);
}

}  // namespace

void BuildTreeWorld(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  MenuManager* mm = p.mm;
  // Off to the side of the chest stand; the tree view pans over to it. Entering and leaving the
  // view decide which stage is shown and hide the holder again (MenuManager::SetCameraToTree).
  p.treeHolder = art::Node(s, nullptr, "treeHolder", kTreeWorld, {6, 6}, false);
  auto* tree_manager = p.treeHolder->AddComponent<TreeManager>();
  Ground(s, p.treeHolder);

  p.mm->treeModels.clear();
  for (int stage = 0; stage < kTreeStages; ++stage) {
    GameObject* model = art::Node(s, p.treeHolder, "treeModels[" + std::to_string(stage) + "]",
                                  {0, 0}, {6, 6}, false);
    TreeArt(s, model, stage);
    mm->treeModels.push_back(model);
  }
  mm->treeHolder = p.treeHolder;

  // Growing towards stage i: the old stage sinks into the ground, the new one springs up from its
  // foot, and at the end the controls and the bar start the new stage.
  auto* a = p.treeHolder->AddComponent<engine::Animator>();
  a->AddParameter("target_Tree", engine::ParamKind::Int);
  a->AddParameter("Grow", engine::ParamKind::Trigger);
  anim::Clip idle("Idle", 0.05f);
  idle.Track(p.treeHolder, AnimProperty::Scale, {{0, 1}});
  int s_idle = a->AddState("Idle", idle.clip);
  a->SetDefaultState(s_idle);
  constexpr float kShrink = 0.35f, kLength = 1.1f;
  for (int i = 0; i < kTreeStages; ++i) {
    GameObject* to = mm->treeModels[static_cast<std::size_t>(i)];
    anim::Clip grow("Grow" + std::to_string(i), kLength);
    if (i > 0) {
      GameObject* from = mm->treeModels[static_cast<std::size_t>(i - 1)];
      grow.Track(from, AnimProperty::Scale, {{0, 1}, {0.1f, 1.05f}, {kShrink, 0}})
          .HideAt(from, kShrink);
    }
    grow.Show(to)
        .Track(to, AnimProperty::Scale, {{0, 0}, {kShrink, 0}, {0.8f, 1.1f}, {kLength, 1}})
        .Event(kLength, [tree_manager] { tree_manager->TreeFinsish(); });
    int s_grow = a->AddState("Grow" + std::to_string(i), grow.clip);
    anim::Go(a, s_idle, s_grow, {anim::Trigger("Grow"), anim::Equals("target_Tree", i)});
    anim::After(a, s_grow, s_idle);
  }
}

void BuildTreePanel(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameManager* gm = p.gm;
  MenuManager* mm = p.mm;
  p.treePanel = art::Node(s, p.canvas, "treePanel", {0, 0}, engine::kReferenceSize, false);
  art::Group(p.treePanel);
  p.treeSheet = art::Node(s, p.treePanel, "treePanel/sheet", {0, 0}, engine::kReferenceSize);
  const float sheet_h = 720;
  const float card_y = kSheetTop - 240 - sheet_h * 0.5f;
  GameObject* card = art::Panel(s, p.treeSheet, "treePanel/card", {0, card_y}, {1120, sheet_h}, 56);
  auto at = [&](float y) { return y - card_y; };  // screen y to card y
  art::Label(s, card, "treePanel/title", "Jewel tree", {0, at(-370)}, {900, 76}, 54, pal::kGold);

  // The growth bar of the current stage: the drops of a growth rain into it.
  GameObject* bar = art::Node(s, card, "treeExpSlider", {30, at(-460)}, {700, 44});
  art::Rounded(s, bar, "treeExpSlider/track", {0, 0}, {700, 44}, 22, {0.04f, 0.03f, 0.09f, 1});
  Image* fill = art::Rounded(s, bar, "treeExpSlider/fill", {0, 0}, {0, 44}, 22,
                             {0.18f, 0.62f, 0.34f, 1}, pal::kLeaf);
  art::Rounded(s, bar, "treeExpSlider/gloss", {0, 8}, {680, 12}, 6, {1, 1, 1, 0.08f});
  auto* slider = bar->AddComponent<engine::Slider>();
  slider->minValue = 0;
  slider->maxValue = 1;
  slider->interactable = false;  // only drops move it
  slider->fillImage = fill;
  slider->SetValueWithoutNotify(0);
  gm->treeExpSlider = slider;
  gm->dropTarget = bar;
  art::Shape(s, card, "treePanel/dropIcon", Image::Shape::Drop, {-385, at(-460)}, {44, 60},
             pal::kDrop);

  // Grow: the coins of the next level.
  art::BuiltButton grow = art::MakeButton(s, card, "treeGrowButton", {-230, at(-610)}, {420, 150},
                                          art::GoldButton(), "", 40, [gm] { gm->GrowTree(); });
  art::Label(s, grow.root, "treeGrowButton/label", "Grow", {0, 34}, {380, 60}, 44, pal::kInk);
  gm->treeGrowCostsDisplay = AmountRow(s, grow.root, "treeGrowCostsDisplay", {-10, -26});
  gm->treeGrowCostsDisplay->color = pal::kInk;
  art::CoinIcon(s, grow.root, "treeGrowButton/coin", {120, -26}, 56);
  gm->treeGrowButton = grow.button;

  // Harvest: the jewels the tree bears now.
  art::BuiltButton harvest =
      art::MakeButton(s, card, "treeCollectButton", {230, at(-610)}, {420, 150}, art::MintButton(),
                      "", 40, [gm] { gm->GetJewels(); });
  art::Label(s, harvest.root, "treeCollectButton/label", "Harvest", {0, 34}, {380, 60}, 44,
             {0.04f, 0.16f, 0.10f, 1});
  gm->treeCollectJewels = AmountRow(s, harvest.root, "treeCollectJewels", {-10, -26});
  gm->treeCollectJewels->color = {0.04f, 0.16f, 0.10f, 1};
  art::GemIcon(s, harvest.root, "treeCollectButton/gem", {120, -26}, 60);
  gm->treeCollectButton = harvest.button;

  // Under the harvest button: the time to the next harvest, or the wait a harvest starts.
  GameObject* timer = art::Node(s, card, "treeCollectTimer", {230, at(-800)}, {360, 70});
  art::Rounded(s, timer, "treeCollectTimer/bg", {0, 0}, {360, 70}, 35, {0.04f, 0.03f, 0.09f, 0.9f});
  Image* dial = art::Shape(s, timer, "treeCollectTimer/clock", Image::Shape::Ring, {-130, 0},
                           {46, 46}, pal::kMuted);
  dial->ringThickness = 0.22f;
  art::Rounded(s, timer, "treeCollectTimer/hand", {-130, 7}, {5, 16}, 2, pal::kMuted);
  gm->treeCollectCountdown =
      art::Label(s, timer, "treeCollectCountdown", "", {30, 0}, {260, 64}, 42, pal::kCream);
  gm->treeCollectTimer = timer;

  art::MakeButton(s, card, "GotToTree", {-230, at(-800)}, {420, 104}, art::SlateButton(), "Back",
                  46, [mm] { mm->GotToTree(); });
}

}  // namespace scenes
