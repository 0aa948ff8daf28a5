// The jewel tree: its six stage models beside the chest stand (the camera pans over to them) and
// the tree sheet with the growth bar. Growth and harvest come with the tree's own controls.

#include <string>

#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "scenes/anim.h"
#include "scenes/art.h"
#include "scenes/game_scene_parts.h"
#include "screens/menu_manager.h"

namespace scenes {
namespace {

using anim::AnimProperty;
using engine::GameObject;
using engine::Image;
using engine::Vec2;
namespace pal = art::palette;

constexpr int kTreeStages = 6;

// World units, the foot of the trunk at the model's origin; a later stage is taller and fuller.
void TreeArt(engine::Scene& s, GameObject* model, int stage) {
  const float k = 0.55f + 0.11f * static_cast<float>(stage);
  art::Shape(s, model, art::Part(model, "shadow"), Image::Shape::Ellipse, {0, 0}, {3.2f * k, 0.4f},
             {0, 0, 0.02f, 0.45f});
  art::Rounded(s, model, art::Part(model, "trunk"), {0, 1.0f * k}, {0.42f * k, 2.0f * k}, 0.12f * k,
               pal::kBark, {0.55f, 0.36f, 0.22f, 1});
  const Vec2 leaves[] = {{-0.8f, 2.3f}, {0.8f, 2.3f}, {0, 2.9f}, {-0.4f, 3.3f}, {0.45f, 3.25f}};
  for (int n = 0; n < 5; ++n) {
    Vec2 l = leaves[n];
    float size = (n < 2 ? 1.5f : 1.7f) * k;
    engine::Color green = n % 2 ? engine::Color{0.22f, 0.64f, 0.36f, 1} : pal::kLeaf;
    art::Shape(s, model, art::Part(model, "leaf" + std::to_string(n)), Image::Shape::Ellipse,
               {l.x * k, l.y * k}, {size, size * 0.9f}, green);
  }
  for (int i = 0; i < stage; ++i) {
    float x = (static_cast<float>(i % 3) - 1.0f) * 0.7f * k;
    float y = (2.3f + 0.45f * static_cast<float>(i / 3)) * k;
    art::Shape(s, model, art::Part(model, "jewel" + std::to_string(i)), Image::Shape::Gem, {x, y},
               {0.34f, 0.3f}, pal::kJewel);
  }
}

}  // namespace

void BuildTreeWorld(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  // Off to the side of the chest stand; the tree view pans over to it. Entering and leaving the
  // view decide which stage is shown (MenuManager::SetCameraToTree); until then the sapling
  // stands.
  p.treeHolder = art::Node(s, nullptr, "treeHolder", kTreeWorld, {6, 6});
  auto* a = p.treeHolder->AddComponent<engine::Animator>();
  a->AddParameter("target_Tree", engine::ParamKind::Int);
  a->AddParameter("Grow", engine::ParamKind::Trigger);
  anim::Clip idle("Idle", 0.05f);
  idle.Track(p.treeHolder, AnimProperty::Scale, {{0, 1}});
  anim::Clip grow("Grow", 0.7f);
  grow.Track(p.treeHolder, AnimProperty::Scale, {{0, 1}, {0.25f, 1.14f}, {0.7f, 1}});
  int s_idle = a->AddState("Idle", idle.clip);
  int s_grow = a->AddState("Grow", grow.clip);
  a->SetDefaultState(s_idle);
  anim::Go(a, s_idle, s_grow, {anim::Trigger("Grow")});
  anim::After(a, s_grow, s_idle);

  p.mm->treeModels.clear();
  for (int stage = 0; stage < kTreeStages; ++stage) {
    GameObject* model = art::Node(s, p.treeHolder, "treeModels[" + std::to_string(stage) + "]",
                                  {0, 0}, {4, 5}, stage == 0);
    TreeArt(s, model, stage);
    p.mm->treeModels.push_back(model);
  }
  p.mm->treeHolder = p.treeHolder;
}

void BuildTreePanel(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  MenuManager* mm = p.mm;
  p.treePanel = art::Node(s, p.canvas, "treePanel", {0, 0}, engine::kReferenceSize, false);
  art::Group(p.treePanel);
  p.treeSheet = art::Node(s, p.treePanel, "treePanel/sheet", {0, 0}, engine::kReferenceSize);
  const float sheet_h = 720;
  const float card_y = kSheetTop - 240 - sheet_h * 0.5f;
  GameObject* card = art::Panel(s, p.treeSheet, "treePanel/card", {0, card_y}, {1120, sheet_h}, 56);
  auto at = [&](float y) { return y - card_y; };
  art::Label(s, card, "treePanel/title", "Jewel tree", {0, at(-380)}, {900, 80}, 56, pal::kGold);
  art::Label(s, card, "treePanel/hint", "Grow it with coins. It bears jewels while you are away.",
             {0, at(-470)}, {820, 110}, 40, pal::kMuted);

  // The growth bar of the current stage; drops fill it.
  GameObject* bar = art::Node(s, card, "treeExpSlider", {0, at(-590)}, {760, 44});
  art::Rounded(s, bar, "treeExpSlider/track", {0, 0}, {760, 44}, 22, {0.04f, 0.03f, 0.09f, 1});
  Image* fill = art::Rounded(s, bar, "treeExpSlider/fill", {0, 0}, {0, 44}, 22,
                             {0.18f, 0.62f, 0.34f, 1}, pal::kLeaf);
  auto* slider = bar->AddComponent<engine::Slider>();
  slider->minValue = 0;
  slider->maxValue = 1;
  slider->interactable = false;  // only drops move it
  slider->fillImage = fill;
  slider->SetValueWithoutNotify(0);
  art::Shape(s, card, "treePanel/dropIcon", Image::Shape::Drop, {-420, at(-590)}, {44, 60},
             pal::kDrop);
  p.gm->treeExpSlider = slider;

  art::MakeButton(s, card, "GotToTree", {0, at(-780)}, {460, 124}, art::SlateButton(), "Back", 50,
                  [mm] { mm->GotToTree(); });
}

}  // namespace scenes
