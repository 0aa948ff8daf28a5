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
#include "scenes/feedback.h"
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

// A pool smaller than the drops in flight would hand out a drop still flying: it would be
// counted as released but arrive once, and the bar would never fill. Drops are released at most
// one a frame, and the longest run of growths without a pause is a whole stage of 25 levels
// (only a growth that changes the stage waits for the grow animation), which queues 250 drops.
// Pooling all of them keeps every queued drop its own token, at any frame rate.
constexpr int kDropTokens = 250;
constexpr float kDropTargetRadius = 30.0f;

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

// Each coin that reaches the counter leaves a sparkle round the coin icon; drawn over it.
void SparkleOnArrival(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameObject* root = art::Node(s, p.coinCounter, "coinCounter/sparkles", {-130, 0}, {100, 100});
  auto* sparkle = root->AddComponent<feedback::CounterSparkle>();
  sparkle->gm = p.gm;
  constexpr Vec2 kAround[] = {{-44, 40}, {48, 36}, {52, -40}, {-50, -34}, {2, 58}, {62, 4}};
  int n = 0;
  for (Vec2 at : kAround) {
    bool big = n % 2 == 0;
    sparkle->parts.push_back(art::Shape(s, root, art::Part(root, std::to_string(n++)),
                                        Image::Shape::Star, at, big ? Vec2{48, 48} : Vec2{34, 34},
                                        big ? pal::kGoldLight : pal::kCream)
                                 ->gameObject());
  }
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
  SparkleOnArrival(p);

  GameObject* jewels = Counter(s, p.topBar, "jewelCounter", kJewelIcon.x + 130);
  gm->jewelTarget = art::GemIcon(s, jewels, "jewelTarget", {-130, 0}, 84);
  MakeTarget(gm->jewelTarget, 44, kJewelTarget, kJewelToken);
  gm->jewelDisplay = art::Label(s, jewels, "jewelDisplay", "0", {44, 2}, {240, 90}, 54, pal::kCream,
                                engine::Text::Align::Left);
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

  // Drops rain into the growth bar of the tree view.
  MakeTarget(gm->dropTarget, kDropTargetRadius, kDropTarget, kDropToken);

  pooler->pools.clear();
  pooler->pools.push_back(
      {0, Token("coin", 0, Image::Shape::Coin, 80, pal::kGold, kCoinToken, kCoinTarget),
       ObjectPooler::kCoinTokens});
  pooler->pools.push_back(
      {1, Token("jewel", 1, Image::Shape::Gem, 80, pal::kJewel, kJewelToken, kJewelTarget),
       ObjectPooler::kCoinTokens});
  pooler->pools.push_back(
      {2, Token("drop", 2, Image::Shape::Drop, 30, pal::kDrop, kDropToken, kDropTarget),
       kDropTokens});
}

}  // namespace scenes
