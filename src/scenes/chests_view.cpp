// The ten chest models (world objects on the stand at the origin) with their fade and opening
// animations, and the chest selector panel.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/time.h"
#include "progression/chest.h"
#include "progression/chest_catalogue.h"
#include "scenes/anim.h"
#include "scenes/art.h"
#include "scenes/feedback.h"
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

enum class Emblem { None, Star, Crown, Infinity, Clock, Gem, Drop, Twin };

struct ModelLook {
  Material owned;
  Emblem emblem;
  bool studs;
};

// By model id: the five story sizes (plainer to grander), then the special chests 1 to 5.
constexpr ModelLook kLooks[] = {
    {{{0.56f, 0.34f, 0.18f, 1}, {0.56f, 0.57f, 0.63f, 1}}, Emblem::None, false},
    {{{0.60f, 0.36f, 0.18f, 1}, {0.80f, 0.53f, 0.26f, 1}}, Emblem::None, true},
    {{{0.50f, 0.28f, 0.15f, 1}, {0.82f, 0.84f, 0.90f, 1}}, Emblem::Star, true},
    {{{0.55f, 0.21f, 0.17f, 1}, {0.97f, 0.75f, 0.27f, 1}}, Emblem::Star, true},
    {{{0.62f, 0.15f, 0.21f, 1}, {0.99f, 0.80f, 0.30f, 1}}, Emblem::Crown, true},
    {{{0.38f, 0.23f, 0.74f, 1}, {0.99f, 0.79f, 0.31f, 1}}, Emblem::Infinity, true},
    {{{0.76f, 0.21f, 0.23f, 1}, {0.33f, 0.32f, 0.40f, 1}}, Emblem::Clock, false},
    {{{0.12f, 0.55f, 0.56f, 1}, {0.88f, 0.52f, 0.31f, 1}}, Emblem::Gem, true},
    {{{0.46f, 0.63f, 0.86f, 1}, {0.92f, 0.95f, 1.00f, 1}}, Emblem::Drop, false},
    {{{0.16f, 0.15f, 0.21f, 1}, {0.99f, 0.79f, 0.31f, 1}}, Emblem::Twin, true},
};
static_assert(std::size(kLooks) == kChestModels, "a look for every chest model");

const ModelLook& LookOfModel(int id) {
  return kLooks[static_cast<std::size_t>(id)];
}

// A chest that is not owned: a dark silhouette with dull fittings.
constexpr Material kLockedLook{{0.17f, 0.16f, 0.24f, 1}, {0.29f, 0.28f, 0.38f, 1}};

struct Renderers {
  ModelRenderer* box;
  ModelRenderer* cover;
};

Image* Body(engine::Scene& s, GameObject* parent, ModelRenderer* r, const char* part,
            Image::Shape shape, Vec2 pos, Vec2 size, float radius = 0) {
  Image* i = art::Shape(s, parent, art::Part(parent, part), shape, pos, size, pal::kBlack);
  i->cornerRadius = radius;
  r->bodyImages.push_back(i);
  return i;
}

Image* Trim(engine::Scene& s, GameObject* parent, ModelRenderer* r, std::string part,
            Image::Shape shape, Vec2 pos, Vec2 size, float radius = 0) {
  Image* i = art::Shape(s, parent, art::Part(parent, part), shape, pos, size, pal::kBlack);
  i->cornerRadius = radius;
  r->trimImages.push_back(i);
  return i;
}

void Overlay(engine::Scene& s, GameObject* parent, const char* part, Image::Shape shape, Vec2 pos,
             Vec2 size, Color color, Color top = engine::colors::kClear, float radius = 0) {
  Image* i = art::Shape(s, parent, art::Part(parent, part), shape, pos, size, color);
  i->gradientTop = top;
  i->cornerRadius = radius;
}

void AddEmblem(engine::Scene& s, GameObject* cover, ModelRenderer* r, Emblem e) {
  const Vec2 c{0, 0.56f};
  switch (e) {
    case Emblem::None:
      break;
    case Emblem::Star:
      Trim(s, cover, r, "emblem", Image::Shape::Star, c, {0.42f, 0.40f});
      break;
    case Emblem::Crown:
      for (int i = -1; i <= 1; ++i)
        Trim(s, cover, r, "crown" + std::to_string(i + 1), Image::Shape::Triangle,
             {0.17f * static_cast<float>(i), c.y + 0.06f + (i == 0 ? 0.05f : 0.0f)}, {0.2f, 0.3f});
      Trim(s, cover, r, "crownBase", Image::Shape::RoundedRect, {0, c.y - 0.1f}, {0.56f, 0.14f},
           0.04f);
      break;
    case Emblem::Infinity:
      for (int i = 0; i < 2; ++i) {
        Image* ring = Trim(s, cover, r, "loop" + std::to_string(i), Image::Shape::Ring,
                           {i == 0 ? -0.15f : 0.15f, c.y}, {0.34f, 0.3f});
        ring->ringThickness = 0.34f;
      }
      break;
    case Emblem::Clock: {
      Image* face = Trim(s, cover, r, "clock", Image::Shape::Ring, c, {0.4f, 0.4f});
      face->ringThickness = 0.3f;
      Trim(s, cover, r, "clockHand", Image::Shape::RoundedRect, {c.x, c.y + 0.06f}, {0.05f, 0.14f},
           0.02f);
      Trim(s, cover, r, "clockHand2", Image::Shape::RoundedRect, {c.x + 0.05f, c.y}, {0.11f, 0.05f},
           0.02f);
      break;
    }
    case Emblem::Gem:
      Trim(s, cover, r, "emblem", Image::Shape::Gem, c, {0.44f, 0.38f});
      break;
    case Emblem::Drop:
      Trim(s, cover, r, "emblem", Image::Shape::Drop, c, {0.3f, 0.42f});
      break;
    case Emblem::Twin:
      Trim(s, cover, r, "starL", Image::Shape::Star, {-0.2f, c.y}, {0.32f, 0.3f});
      Trim(s, cover, r, "starR", Image::Shape::Star, {0.2f, c.y}, {0.32f, 0.3f});
      break;
  }
}

constexpr Vec2 kHinge{-1.62f, 0.1f};

// Model-local units: the box hangs below the seam at y = 0, the lid sits on it.
Renderers ChestArt(engine::Scene& s, GameObject* model, const ModelLook& look) {
  Overlay(s, model, "shadow", Image::Shape::Ellipse, {0, -1.94f}, {3.9f, 0.44f},
          {0, 0, 0.02f, 0.45f});
  // A warm halo behind the chest while it stands open.
  art::Group(art::SoftGlow(s, model, art::Part(model, "halo"), {0, 0.4f}, {6.2f, 4.8f},
                           {1.0f, 0.72f, 0.28f, 0.5f}, 12),
             0);

  GameObject* box = art::Node(s, model, art::Part(model, "box"), {0, 0});
  auto* rb = box->AddComponent<ModelRenderer>();
  Body(s, box, rb, "body", Image::Shape::RoundedRect, {0, -0.95f}, {3.2f, 1.9f}, 0.14f);
  Overlay(s, box, "shade", Image::Shape::RoundedRect, {0, -0.95f}, {3.2f, 1.9f},
          {0, 0, 0.02f, 0.34f}, {0, 0, 0, 0}, 0.14f);
  Overlay(s, box, "plank1", Image::Shape::Rect, {0, -0.66f}, {3.1f, 0.035f}, {0, 0, 0, 0.22f});
  Overlay(s, box, "plank2", Image::Shape::Rect, {0, -1.28f}, {3.1f, 0.035f}, {0, 0, 0, 0.22f});
  Trim(s, box, rb, "bandL", Image::Shape::Rect, {-1.02f, -0.97f}, {0.3f, 1.86f});
  Trim(s, box, rb, "bandR", Image::Shape::Rect, {1.02f, -0.97f}, {0.3f, 1.86f});
  Overlay(s, box, "bandShadeL", Image::Shape::Rect, {-0.9f, -0.97f}, {0.06f, 1.86f},
          {0, 0, 0, 0.2f});
  Overlay(s, box, "bandShadeR", Image::Shape::Rect, {1.14f, -0.97f}, {0.06f, 1.86f},
          {0, 0, 0, 0.2f});
  Trim(s, box, rb, "footL", Image::Shape::RoundedRect, {-1.47f, -1.76f}, {0.38f, 0.38f}, 0.07f);
  Trim(s, box, rb, "footR", Image::Shape::RoundedRect, {1.47f, -1.76f}, {0.38f, 0.38f}, 0.07f);
  Trim(s, box, rb, "rim", Image::Shape::RoundedRect, {0, -0.08f}, {3.3f, 0.17f}, 0.05f);
  if (look.studs) {
    int n = 0;
    for (float x : {-1.02f, 1.02f})
      for (float y : {-0.36f, -1.58f})
        Trim(s, box, rb, "stud" + std::to_string(n++), Image::Shape::Ellipse, {x, y},
             {0.12f, 0.12f});
  }
  Trim(s, box, rb, "plate", Image::Shape::RoundedRect, {0, -0.55f}, {0.8f, 0.94f}, 0.14f);
  Overlay(s, box, "plateShade", Image::Shape::RoundedRect, {0, -0.6f}, {0.62f, 0.74f},
          {0, 0, 0, 0.22f}, {0, 0, 0, 0.05f}, 0.1f);
  Overlay(s, box, "keyhole", Image::Shape::Keyhole, {0, -0.58f}, {0.24f, 0.4f},
          {0.07f, 0.05f, 0.09f, 1});

  // The light inside, seen when the lid lifts.
  GameObject* glow = art::SoftGlow(s, model, art::Part(model, "glow"), {0, 0.04f}, {3.1f, 0.7f},
                                   {1.0f, 0.93f, 0.6f, 1.0f}, 4);
  art::Group(glow, 0);

  // The lid turns on a hinge at the back of the rim, on the left.
  GameObject* hinge = art::Node(s, model, art::Part(model, "hinge"), kHinge);
  GameObject* cover = art::Node(s, hinge, art::Part(model, "cover"), {-kHinge.x, -kHinge.y});
  auto* rc = cover->AddComponent<ModelRenderer>();
  Body(s, cover, rc, "dome", Image::Shape::Ellipse, {0, 0.52f}, {3.3f, 0.8f});
  Body(s, cover, rc, "base", Image::Shape::RoundedRect, {0, 0.3f}, {3.3f, 0.5f}, 0.06f);
  Overlay(s, cover, "gloss", Image::Shape::Ellipse, {-0.55f, 0.7f}, {1.7f, 0.22f},
          {1, 1, 1, 0.13f});
  Trim(s, cover, rc, "bandL", Image::Shape::Rect, {-1.02f, 0.42f}, {0.3f, 0.70f});
  Trim(s, cover, rc, "bandR", Image::Shape::Rect, {1.02f, 0.42f}, {0.3f, 0.70f});
  Trim(s, cover, rc, "rim", Image::Shape::RoundedRect, {0, 0.08f}, {3.36f, 0.16f}, 0.05f);
  AddEmblem(s, cover, rc, look.emblem);

  rb->SetMaterial(look.owned);
  rc->SetMaterial(look.owned);
  return {rb, rc};
}

// Gold sparkles that burst up out of the chest as it opens (shown by the open clip).
GameObject* BuildOpenSparkles(GameObject* model) {
  engine::Scene& s = *model->scene();
  GameObject* root = art::Node(s, model, art::Part(model, "sparkles"), {0, 0.1f}, {1, 1}, false);
  auto* sparks = root->AddComponent<feedback::Sparks>();
  sparks->duration = 0.8f;
  constexpr int kCount = 10;
  for (int k = 0; k < kCount; ++k) {
    float f = static_cast<float>(k) / (kCount - 1);  // left to right
    float size = k % 3 == 0 ? 0.34f : 0.22f;
    sparks->parts.push_back(art::Shape(s, root, art::Part(root, std::to_string(k)),
                                       Image::Shape::Star, {0, 0}, {size, size},
                                       k % 2 == 0 ? pal::kGoldLight : pal::kCream)
                                ->gameObject());
    // A fan opening upwards, the middle ones highest.
    float x = (f - 0.5f) * 4.2f;
    float y = 1.4f + 1.3f * (1 - std::abs(f - 0.5f) * 2) + 0.3f * static_cast<float>(k % 2);
    sparks->directions.push_back({x, y});
  }
  return root;
}

void ChestAnimator(GameObject* model, Chest* chest, float scale) {
  GameObject* hinge = model->FindInChildren(art::Part(model, "hinge"));
  GameObject* glow = model->FindInChildren(art::Part(model, "glow"));
  GameObject* halo = model->FindInChildren(art::Part(model, "halo"));
  GameObject* sparkles = BuildOpenSparkles(model);
  auto closed = [&](anim::Clip& c) {
    c.Track(hinge, AnimProperty::Rotation, {{0, 0}})
        .Hide(sparkles)
        .Track(glow, AnimProperty::GroupAlpha, {{0, 0}})
        .Track(halo, AnimProperty::GroupAlpha, {{0, 0}});
  };

  auto* a = model->AddComponent<engine::Animator>();
  a->AddParameter("Deactivate", engine::ParamKind::Bool);
  a->AddParameter("Open", engine::ParamKind::Trigger);

  // Invisible for a moment: the end of this fade gives the model its owned or locked look
  // before it is seen.
  anim::Clip appear("Appear", 0.04f);
  appear.Track(model, AnimProperty::GroupAlpha, {{0, 0}}).Event(0.04f, [chest] { chest->Faded(); });
  closed(appear);
  anim::Clip fade_in("FadeIn", 0.35f);
  fade_in.Fade(model, 0, 1, 0, 0.3f)
      .Track(model, AnimProperty::Scale, {{0, scale * 0.86f}, {0.35f, scale}});
  closed(fade_in);
  anim::Clip fade_out("FadeOut", 0.3f);
  fade_out.Fade(model, 1, 0, 0, 0.3f)
      .Track(model, AnimProperty::Scale, {{0, scale}, {0.3f, scale * 0.86f}})
      .Event(0.3f, [chest] { chest->Faded(); });
  // The lid gives a little, swings up on its hinge past open and settles back; the light spills
  // out with sparkles, and at the open moment the coins start.
  anim::Clip open("Open", 1.0f);
  open.Track(hinge, AnimProperty::Rotation,
             {{0, 0}, {0.1f, -1.5f}, {0.36f, 52}, {0.5f, 38}, {0.62f, 44}, {0.75f, 42}})
      .Show(sparkles, 0.3f)
      .Track(glow, AnimProperty::GroupAlpha, {{0.15f, 0}, {0.4f, 1}})
      .Track(glow, AnimProperty::Scale, {{0.15f, 0.5f}, {0.45f, 1.1f}, {1.0f, 1.0f}})
      .Track(halo, AnimProperty::GroupAlpha, {{0.2f, 0}, {0.5f, 1}, {1.0f, 0.8f}})
      .Track(halo, AnimProperty::Scale, {{0.2f, 0.5f}, {0.6f, 1.15f}})
      .Track(model, AnimProperty::Scale,
             {{0, scale}, {0.1f, scale * 0.96f}, {0.3f, scale * 1.04f}, {0.5f, scale}})
      .Event(0.4f, [chest] { chest->Open(); });

  int s_appear = a->AddState("Appear", appear.clip);
  int s_in = a->AddState("FadeIn", fade_in.clip);
  int s_out = a->AddState("FadeOut", fade_out.clip);
  int s_open = a->AddState("Open", open.clip);
  a->SetDefaultState(s_appear);
  anim::After(a, s_appear, s_in);
  anim::Go(a, s_in, s_out, {anim::IsTrue("Deactivate")});
  anim::Go(a, s_in, s_open, {anim::Trigger("Open")});
  // A model hidden at the end of its fade comes back through the look change.
  anim::Go(a, s_out, s_appear, {anim::IsFalse("Deactivate")});
}

// In the selector the chest stands between the title and the sheet: the bigger sizes are shown
// smaller there (still growing with the size), so that none reaches past that frame.
class PreviewFit : public engine::Component {
 public:
  std::string_view TypeName() const override { return "PreviewFit"; }
  MenuManager* mm = nullptr;

  void Update() override {
    float target = 1;
    if (mm && mm->animator && mm->animator->GetBool(MenuManager::kChestSelector)) {
      for (std::size_t id = 0; id < mm->chestModel.size(); ++id) {
        if (!mm->chestModel[id]->activeSelf()) continue;
        float scale =
            kChestScale[static_cast<std::size_t>(chest::SizeClassOfModel(static_cast<int>(id)))];
        target = std::min(scale, kFitFrom + (scale - kFitFrom) * kFitGrowth) / scale;
      }
    }
    float& now = gameObject()->transform.localScale.x;
    now += (target - now) * std::min(1.0f, engine::Time::deltaTime() * 8);
    gameObject()->transform.localScale.y = now;
  }

 private:
  // Up to the smallest size as they are; above it a third of the growth.
  static constexpr float kFitFrom = 0.9f;
  static constexpr float kFitGrowth = 0.35f;
};

// What the models stand on: a plain node between the holder and the models that the menu bobs
// (the models' own controllers move and fade the models themselves).
GameObject* BuildChestStand(GameSceneParts& p) {
  GameObject* stand = art::Node(*p.scene, p.chestHolder, "chestHolder/stand", {0, 0});
  stand->AddComponent<feedback::Bob>();
  stand->AddComponent<PreviewFit>()->mm = p.mm;
  return stand;
}

}  // namespace

void BuildChestModels(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  p.chestHolder = art::Node(s, nullptr, "chestHolder", {0, 0});
  art::SoftGlow(s, p.chestHolder, "chestHolder/spotlight", {0, -0.6f}, {8.0f, 7.0f},
                {0.70f, 0.55f, 1.0f, 0.16f});

  GameObject* stand = BuildChestStand(p);
  p.mm->chestModel.clear();
  for (int id = 0; id < kChestModels; ++id) {
    float scale = kChestScale[static_cast<std::size_t>(chest::SizeClassOfModel(id))];
    // Every model starts hidden; the start sequence shows the chosen one.
    GameObject* model =
        art::Node(s, stand, "chestModel[" + std::to_string(id) + "]", {0, 0}, {3.4f, 3.0f}, false);
    model->transform.localScale = {scale, scale};
    art::Group(model, 0);
    const ModelLook& look = LookOfModel(id);
    Renderers r = ChestArt(s, model, look);
    auto* chest = model->AddComponent<Chest>();
    chest->box = r.box->gameObject();
    chest->cover = r.cover->gameObject();
    chest->material[1] = kLockedLook;
    ChestAnimator(model, chest, scale);
    p.mm->chestModel.push_back(model);
  }
  p.mm->chestHolder = p.chestHolder;
}

// --- the selector ---------------------------------------------------------------------------

namespace {

// The colour of each chest type's tile, in chest-type order (its name and line are in the
// chest catalogue).
constexpr Color kTileColour[] = {
    {0.40f, 0.25f, 0.14f, 1},  // story
    {0.30f, 0.19f, 0.60f, 1},  // infinity
    {0.56f, 0.14f, 0.18f, 1},  // rush
    {0.07f, 0.40f, 0.41f, 1},  // wild
    {0.29f, 0.41f, 0.62f, 1},  // ghost
    {0.13f, 0.12f, 0.18f, 1},  // twin
};
static_assert(std::size(kTileColour) == chest::kTypeCount, "a tile colour for every chest type");

// Dull fittings (the rush chest's iron) are drawn brighter on the small icon, so that its chest
// stands out from a tile of its own colour.
Color IconTrim(Color trim) {
  float light = 0.3f * trim.r + 0.59f * trim.g + 0.11f * trim.b;
  if (light >= 0.45f) return trim;
  auto lift = [](float c) { return c + (1 - c) * 0.6f; };
  return {lift(trim.r), lift(trim.g), lift(trim.b), trim.a};
}

// Model look of a chest type as shown on its tile (the story chest's tile shows its size 3).
const ModelLook& TileLook(int type) {
  return LookOfModel(chest::ModelId(type, std::min(3, chest::Of(type).models - 1)));
}

GameObject* ArrowButton(engine::Scene& s, GameObject* parent, std::string name, Vec2 pos,
                        bool right, std::function<void()> on_click) {
  art::BuiltButton b = art::MakeButton(s, parent, std::move(name), pos, {130, 130},
                                       art::SlateButton(), "", 40, std::move(on_click));
  Image* tri = art::Shape(s, b.root, art::Part(b.root, "arrow"), Image::Shape::Triangle,
                          {right ? 6.0f : -6.0f, 2}, {58, 50}, pal::kCream);
  tri->transform().localRotation = right ? -90.0f : 90.0f;
  return b.root;
}

// --- what the selector tells about the browsed chest --------------------------------------

// The tiles stand in rows of three, from the top left; the sheet has room for two rows.
constexpr int kTilesInARow = 3;
constexpr int kTileRows = 2;
static_assert(chest::kTypeCount <= kTilesInARow * kTileRows,
              "the selector sheet needs another row of tiles (and room for it) for this chest");

Vec2 TileCentre(int i, float row0, float row1) {
  const int column = i % kTilesInARow;
  return {-340.0f + 340.0f * static_cast<float>(column), i < kTilesInARow ? row0 : row1};
}

// The tile's size, and where on it the "Locked" tag and the chosen mark sit.
constexpr Vec2 kTileSize{316, 140};
constexpr Vec2 kLockedTagAt{100, 60};  // on the top right corner, clear of the tile above
constexpr Vec2 kChosenAt{-132, 50};    // on the top left corner

// Follows the browsed chest: the marker on its tile, the "Locked" tag on it while it is not
// owned (the tag shows with the buy button), and its line. The browsed chest changes only by a
// tile press and when the selector opens (on the chosen chest), so those are what it follows.
// While a chest not owned is browsed, Choose keeps the last owned one browsed: its tile wears a
// mark and the button says which chest it keeps.
class BrowseGuide : public engine::Component {
 public:
  std::string_view TypeName() const override { return "BrowseGuide"; }
  GameManager* gm = nullptr;
  MenuManager* mm = nullptr;
  GameObject* marker = nullptr;
  GameObject* lockedTag = nullptr;
  GameObject* chosen = nullptr;
  engine::Text* line = nullptr;
  engine::Text* choose = nullptr;
  float row0 = 0, row1 = 0;
  int browsed = 0;

  void OnEnable() override {
    Browse(gm ? gm->chestType : 0);
    kept_ = -2;
  }
  void Browse(int type) {
    if (!chest::IsType(type)) return;
    browsed = type;
    Vec2 c = TileCentre(type, row0, row1);
    marker->transform.localPosition = {c.x, c.y, 0};
    lockedTag->transform.localPosition = {c.x + kLockedTagAt.x, c.y + kLockedTagAt.y, 0};
    line->SetText(chest::Of(type).line);
  }
  void Update() override {
    const bool locked = mm->buyButton->activeSelf();
    if (lockedTag->activeSelf() != locked) lockedTag->SetActive(locked);
    // The chest Choose takes, when it is not the one browsed.
    const int kept = locked ? mm->targetType() : -1;
    if (kept == kept_) return;
    kept_ = kept;
    chosen->SetActive(kept >= 0);
    if (kept < 0) {
      choose->SetText("Choose");
      return;
    }
    Vec2 c = TileCentre(kept, row0, row1);
    chosen->transform.localPosition = {c.x + kChosenAt.x, c.y + kChosenAt.y, 0};
    choose->SetText(std::string("Keep ") + chest::Of(kept).name);
  }

 private:
  int kept_ = -2;
};

// Every tile tells before it is pressed: "Owned", or its price in its currency and a padlock
// over a darkened face. It follows ownership, which a purchase changes while the selector is
// open.
class TileStatus : public engine::Component {
 public:
  std::string_view TypeName() const override { return "TileStatus"; }
  GameManager* gm = nullptr;
  struct Tile {
    GameObject* owned;
    GameObject* price;
    GameObject* locked;  // the padlock and the shade over the face
  };
  std::vector<Tile> tiles;

  void Start() override { Update(); }
  void Update() override {
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      const bool owned = gm->chestBought[i];
      if (tiles[i].owned->activeSelf() == owned) continue;
      tiles[i].owned->SetActive(owned);
      tiles[i].price->SetActive(!owned);
      tiles[i].locked->SetActive(!owned);
    }
  }
};

// The tile's lower line: "Owned", or the price beside its currency.
TileStatus::Tile BuildTileStatus(engine::Scene& s, GameObject* tile, int type) {
  constexpr float kY = -38;
  TileStatus::Tile t;
  // Over the face, under the texts: the tile of a chest to buy is darker, and padlocked.
  t.locked = art::Node(s, tile, art::Part(tile, "locked"), {0, 0}, kTileSize);
  art::Rounded(s, t.locked, art::Part(tile, "shade"), {0, 0}, {300, 124}, 24,
               {0.01f, 0.0f, 0.04f, 0.5f});
  art::PadlockIcon(s, t.locked, art::Part(tile, "padlock"), {-96, -6}, 64);
  t.owned =
      art::Label(s, tile, art::Part(tile, "owned"), "Owned", {48, kY}, {190, 44}, 32, pal::kMint)
          ->gameObject();
  t.price = art::Node(s, tile, art::Part(tile, "price"), {48, kY}, {190, 44});
  const chest::Row& row = chest::Of(type);
  engine::Text* cost = art::Label(s, t.price, art::Part(tile, "cost"), std::to_string(row.price),
                                  {-26, 0}, {140, 44}, 34, pal::kCream, engine::Text::Align::Right);
  cost->fitWidth = true;
  if (row.currency == chest::Currency::kJewels)
    art::GemIcon(s, t.price, art::Part(tile, "currency"), {70, 0}, 40);
  else
    art::CoinIcon(s, t.price, art::Part(tile, "currency"), {70, 0}, 40);
  // Set by the status the first time it looks: a fresh tile shows neither.
  t.owned->SetActive(false);
  t.price->SetActive(true);
  t.locked->SetActive(true);
  return t;
}

// A gold rim round the browsed tile; drawn under the tiles, so only its edge shows.
GameObject* BuildBrowseMarker(engine::Scene& s, GameObject* sheet) {
  GameObject* marker = art::Node(s, sheet, "chestMarker", {0, 0}, {340, 170});
  art::Rounded(s, marker, art::Part(marker, "rim"), {0, 0}, {338, 162}, 40, pal::kGold,
               pal::kGoldLight);
  return marker;
}

void BuildBrowseGuide(GameSceneParts& p, GameObject* sheet, GameObject* marker,
                      GameObject* locked_tag, engine::Text* choose,
                      const std::function<float(float)>& at) {
  engine::Scene& s = *p.scene;
  marker->AddComponent<feedback::Breathe>()->amount = 0.02f;
  auto* guide = sheet->AddComponent<BrowseGuide>();
  guide->gm = p.gm;
  guide->mm = p.mm;
  guide->marker = marker;
  guide->lockedTag = locked_tag;
  guide->choose = choose;
  guide->row0 = at(-262.0f);
  guide->row1 = at(-420.0f);
  guide->line = art::Label(s, sheet, "selectorPanel/chestLine", "", {0, at(-545)}, {1040, 56}, 36,
                           pal::kCream);
  // The chest Choose keeps: a mint tick on its tile.
  guide->chosen = art::Node(s, sheet, "chestChosen", {0, 0}, {56, 56}, false);
  art::Shape(s, guide->chosen, "chestChosen/bg", Image::Shape::Ellipse, {0, 0}, {56, 56},
             {0.07f, 0.34f, 0.24f, 1});
  art::CheckIcon(s, guide->chosen, "chestChosen/tick", {0, 0}, 40, pal::kMint);
  for (int i = 0; i < chest::kTypeCount; ++i) {
    auto* button = p.mm->chestButton[static_cast<std::size_t>(i)]
                       ->gameObject()
                       ->GetComponent<engine::Button>();
    button->onClick = [press = button->onClick, guide, i] {
      press();
      guide->Browse(i);
    };
  }
}

}  // namespace

void BuildChestSelector(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  MenuManager* mm = p.mm;
  p.selectorPanel = art::Node(s, p.canvas, "selectorPanel", {0, 0}, engine::kReferenceSize, false);
  art::Group(p.selectorPanel);

  // Beside the chest on its stand: the story chest's sizes.
  mm->smallerButton = ArrowButton(s, p.selectorPanel, "smallerButton", {-420, 300}, false,
                                  [mm] { mm->ChangeChestSize(false); });
  mm->biggerButton = ArrowButton(s, p.selectorPanel, "biggerButton", {420, 300}, true,
                                 [mm] { mm->ChangeChestSize(true); });

  // The bottom sheet slides up from below the screen.
  const float sheet_h = 960;
  p.selectorSheet =
      art::Node(s, p.selectorPanel, "selectorPanel/sheet", {0, 0}, engine::kReferenceSize);
  GameObject* sheet = art::Panel(s, p.selectorSheet, "selectorPanel/card",
                                 {0, kSheetTop - sheet_h * 0.5f}, {1120, sheet_h}, 56);
  auto at = [&](float y) { return y - (kSheetTop - sheet_h * 0.5f); };  // screen y to card y
  art::Label(s, sheet, "selectorPanel/title", "Choose your chest", {0, at(-140)}, {900, 80}, 56,
             pal::kGold);

  GameObject* marker = BuildBrowseMarker(s, sheet);
  auto* status = sheet->AddComponent<TileStatus>();
  status->gm = p.gm;
  mm->chestButton.clear();
  for (int i = 0; i < chest::kTypeCount; ++i) {
    const Vec2 centre = TileCentre(i, at(-262.0f), at(-420.0f));
    const float x = centre.x, y = centre.y;
    const Color tile_colour = kTileColour[static_cast<std::size_t>(i)];
    // The tile's frame is the tinted image: bright for the browsed chest, faint for owned ones,
    // black for chests still to buy.
    Image* frame = art::Rounded(s, sheet, "chestButton[" + std::to_string(i) + "]", {x, y},
                                kTileSize, 30, {1, 1, 1, 0.5f});
    frame->raycastTarget = true;
    GameObject* tile = frame->gameObject();
    art::Rounded(s, tile, art::Part(tile, "face"), {0, 0}, {300, 124}, 24, tile_colour,
                 {tile_colour.r + 0.08f, tile_colour.g + 0.08f, tile_colour.b + 0.1f, 1});
    const ModelLook& look = TileLook(i);
    // A dark plate behind the icon, so that a chest of the tile's own colour still stands out.
    art::Shape(s, tile, art::Part(tile, "iconPlate"), Image::Shape::Ellipse, {-96, 0}, {112, 104},
               {0.02f, 0.01f, 0.05f, 0.42f});
    art::ChestIcon(s, tile, art::Part(tile, "icon"), {-96, 0}, 86, look.owned.body,
                   IconTrim(look.owned.trim));
    status->tiles.push_back(BuildTileStatus(s, tile, i));
    art::Label(s, tile, art::Part(tile, "name"), chest::Of(i).name, {48, 12}, {190, 52}, 40,
               pal::kCream)
        ->fitWidth = true;
    auto* button = tile->AddComponent<engine::Button>();
    button->onClick = [mm, i] { mm->SelectChestType(i); };
    tile->AddComponent<feedback::PressLook>()->sink = 6;
    mm->chestButton.push_back(frame);
  }

  // Shown for a chest that is not owned yet: its price in coins or jewels.
  GameObject* buy = art::Node(s, sheet, "buyButton", {0, at(-648)}, {580, 124}, false);
  // The "Locked" tag, tinted with the buy button, sits on the browsed tile (not on the button,
  // which dims while the balance is short).
  Image* ribbon = art::Rounded(s, sheet, "buyButtonBackground[1]", {0, 0}, {146, 42}, 21,
                               {0.14f, 0.65f, 0.62f, 1});
  ribbon->transform().localRotation = -4;
  ribbon->gameObject()->SetActive(false);
  art::Label(s, ribbon->gameObject(), art::Part(ribbon->gameObject(), "label"), "Locked", {0, 1},
             {134, 42}, 30, pal::kCream)
      ->fitWidth = true;
  art::Rounded(s, buy, art::Part(buy, "shadow"), {0, -14}, {580, 124}, 40, pal::kShadow);
  art::Rounded(s, buy, art::Part(buy, "lip"), {0, -8}, {580, 124}, 40, {0, 0, 0, 0.35f});
  Image* face = art::Rounded(s, buy, "buyButtonBackground[0]", {0, 0}, {580, 124}, 40,
                             {0.14f, 0.65f, 0.62f, 1});
  face->raycastTarget = true;
  art::Rounded(s, buy, art::Part(buy, "gloss"), {0, 30}, {552, 38}, 19, {1, 1, 1, 0.16f});
  art::Label(s, buy, art::Part(buy, "label"), "Buy", {-170, 2}, {160, 110}, 52, pal::kCream);
  mm->costDisplay = art::Label(s, buy, "costDisplay", "0", {40, 2}, {220, 110}, 56, pal::kCream,
                               engine::Text::Align::Right);
  mm->currencyIcons = {art::CoinIcon(s, buy, "currencyIcons[0]", {200, 2}, 70),
                       art::GemIcon(s, buy, "currencyIcons[1]", {200, 2}, 76)};
  mm->buyButtonBackground = {face, ribbon};
  auto* buy_button = buy->AddComponent<engine::Button>();
  buy_button->onClick = [mm] { mm->BuyChest(); };
  buy_button->targetGraphic = face;
  buy->AddComponent<feedback::PressLook>();
  mm->buyButton = buy;

  art::MakeButton(s, sheet, "ChooseChest", {-255, at(-812)}, {430, 124}, art::SlateButton(), "Back",
                  50, [mm] { mm->ChooseChest(); });
  // Commits the last owned chest browsed and closes the selector.
  art::BuiltButton choose = art::MakeButton(s, sheet, "SetChest", {255, at(-812)}, {430, 124},
                                            art::GoldButton(), "Choose", 50, [mm] {
                                              mm->SetChest();
                                              mm->ChooseChest();
                                            });
  choose.label->fitWidth = true;
  BuildBrowseGuide(p, sheet, marker, ribbon->gameObject(), choose.label, at);
  art::Label(s, sheet, "selectorPanel/jewelsLine",
             "Jewels grow on the jewel tree. They buy new chests.", {0, at(-922)}, {1000, 44}, 32,
             pal::kMuted);
}

}  // namespace scenes
