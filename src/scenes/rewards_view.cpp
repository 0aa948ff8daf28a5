// The counters at the top (the targets the reward tokens fly to) and the token pools: where the
// tokens appear, what pulls them, and what each token is made of.

#include <cstdint>
#include <memory>
#include <string>

#include "core/game_manager.h"
#include "platform/engine/physics.h"
#include "rewards/collectible.h"
#include "rewards/object_pooler.h"
#include "scenes/art.h"
#include "scenes/game_scene_parts.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Image;
using engine::Vec2;
namespace pal = art::palette;

// Collision categories. A token meets only its own target, never another token.
constexpr std::uint16_t kCoinTarget = 0x0002;
constexpr std::uint16_t kJewelTarget = 0x0004;
constexpr std::uint16_t kDropTarget = 0x0008;
constexpr std::uint16_t kCoinToken = 0x0010;
constexpr std::uint16_t kJewelToken = 0x0020;
constexpr std::uint16_t kDropToken = 0x0040;

// Pull at a resolution factor of 1 (the game scales it); with the tokens' mass and drag below a
// token crosses the screen in about a second.
constexpr float kPull = 260.0f;
constexpr float kTokenMass = 0.1f;
constexpr float kTokenDrag = 3.0f;

void MakeTarget(GameObject* target, float radius, std::uint16_t category, std::uint16_t tokens) {
  auto* field = target->AddComponent<engine::RadialField2D>();
  field->forceMagnitude = kPull;
  field->maskBits = tokens;
  auto* body = target->AddComponent<engine::Rigidbody2D>();
  body->bodyType = engine::Rigidbody2D::BodyType::Static;
  body->radius = radius;
  body->categoryBits = category;
  body->maskBits = tokens;
}

GameObject* Counter(engine::Scene& s, GameObject* bar, const char* name, float x) {
  GameObject* c = art::Node(s, bar, name, {x, kCoinIcon.y}, {380, 104});
  art::Rounded(s, c, art::Part(c, "shadow"), {0, -8}, {380, 104}, 52, pal::kShadow);
  art::Rounded(s, c, art::Part(c, "rim"), {0, 0}, {380, 104}, 52, {0.30f, 0.24f, 0.48f, 1});
  art::Rounded(s, c, art::Part(c, "bg"), {0, 0}, {372, 96}, 48, {0.05f, 0.04f, 0.11f, 0.95f},
               {0.12f, 0.10f, 0.24f, 0.95f});
  return c;
}

// A token template: built inactive, so that its one-time set-up runs at its first spawn, after
// the pooler has written the screen scale into it.
engine::Prefab Token(const char* kind, int type, Image::Shape shape, float size,
                     engine::Color color, std::uint16_t category, std::uint16_t target) {
  auto count = std::make_shared<int>(0);
  std::string base = kind;
  return [=](engine::Scene& scene, GameObject* parent) {
    GameObject* o =
        scene.CreateObject(base + "[" + std::to_string((*count)++) + "]", parent, false);
    o->transform.size = {shape == Image::Shape::Drop ? size * 0.72f : size, size};
    auto* image = o->AddComponent<Image>();
    image->shape = shape;
    image->color = color;
    image->raycastTarget = false;
    auto* body = o->AddComponent<engine::Rigidbody2D>();
    body->bodyType = engine::Rigidbody2D::BodyType::Dynamic;
    body->mass = kTokenMass;
    body->linearDrag = kTokenDrag;
    body->gravityScale = 0;
    body->radius = size * 0.3f;
    body->categoryBits = category;
    body->maskBits = target;
    o->AddComponent<Collectible>()->type = type;
    return o;
  };
}

}  // namespace

void BuildTopBar(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameManager* gm = p.gm;
  p.topBar = art::Node(s, p.canvas, "topBar", {0, 0}, engine::kReferenceSize);

  p.coinCounter = Counter(s, p.topBar, "coinCounter", kCoinIcon.x + 130);
  gm->rubyTarget = art::CoinIcon(s, p.coinCounter, "rubyTarget", {-130, 0}, 86);
  MakeTarget(gm->rubyTarget, 46, kCoinTarget, kCoinToken);
  gm->rubyDisplay = art::Label(s, p.coinCounter, "rubyDisplay", "0", {44, 2}, {240, 90}, 54,
                               pal::kCream, engine::Text::Align::Left);

  GameObject* jewels = Counter(s, p.topBar, "jewelCounter", kJewelIcon.x + 130);
  gm->jewelTarget = art::GemIcon(s, jewels, "jewelTarget", {-130, 0}, 84);
  MakeTarget(gm->jewelTarget, 44, kJewelTarget, kJewelToken);
  gm->jewelDisplay = art::Label(s, jewels, "jewelDisplay", "0", {44, 2}, {240, 90}, 54, pal::kCream,
                                engine::Text::Align::Left);

  // Drops fall into the tree's crown, as it stands on the screen in the tree view.
  gm->dropTarget = art::Node(s, p.topBar, "dropTarget", kTreeOnScreen, {160, 160});
  MakeTarget(gm->dropTarget, 80, kDropTarget, kDropToken);
}

void BuildTokenPools(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameManager* gm = p.gm;
  const Vec2 start = RubyStartOnScreen();
  gm->rubyStart = art::Node(s, p.canvas, "rubyStart", start, {10, 10});

  ObjectPooler* pooler = p.pooler;
  // Coins pour out of the chest, jewels out of the tree, drops go from the coin counter to the
  // tree that the coins pay for.
  pooler->rubyHolder = art::Node(s, p.canvas, "rubyHolder", start, {10, 10});
  pooler->jewelHolder = art::Node(s, p.canvas, "jewelHolder", kTreeOnScreen, {10, 10});
  pooler->dropHolder = art::Node(s, p.canvas, "dropHolder", kCoinIcon, {10, 10});

  pooler->pools.clear();
  pooler->pools.push_back(
      {0, Token("coin", 0, Image::Shape::Coin, 80, pal::kGold, kCoinToken, kCoinTarget),
       ObjectPooler::kCoinTokens});
  pooler->pools.push_back(
      {1, Token("jewel", 1, Image::Shape::Gem, 80, pal::kJewel, kJewelToken, kJewelTarget), 80});
  pooler->pools.push_back(
      {2, Token("drop", 2, Image::Shape::Drop, 30, pal::kDrop, kDropToken, kDropTarget), 30});
}

}  // namespace scenes
