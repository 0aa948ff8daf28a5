// The lock dial: the face with its ticks, the zones (radial-fill rings whose zero is the dial's
// zero, straight up), their end markers, the needle, the tap effects, the pin counter and the
// timer above it. Everything turns about the dial's centre; positions grow clockwise.

#include <cmath>
#include <numbers>
#include <string>

#include "core/game_manager.h"
#include "scenes/art.h"
#include "scenes/effects.h"
#include "scenes/feedback.h"
#include "scenes/game_scene_parts.h"

namespace scenes {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Vec2;
namespace pal = art::palette;

constexpr float kRimDiameter = 872;
constexpr float kHub = 300;
constexpr int kTicks = 40;

// A zone ring with its start cap; its end marker hangs on a pivot at the centre, with the ball
// at the artwork's zero, so that turning the pivot by -(size x 3.6) puts it at the arc's end.
GameObject* Zone(engine::Scene& s, GameObject* dial, const std::string& name,
                 const std::string& end_name, Color color, bool active,
                 engine::Transform*& end_marker) {
  Image* ring =
      art::Shape(s, dial, name, Image::Shape::Ring, {0, 0}, {kZoneDiameter, kZoneDiameter}, color);
  ring->ringThickness = kZoneThickness;
  ring->fillMethod = Image::FillMethod::Radial360;
  ring->fillAmount = 0.2f;
  GameObject* zone = ring->gameObject();
  zone->SetActive(active);
  art::Group(zone);
  const float band = kZoneDiameter * 0.5f * kZoneThickness;
  art::Shape(s, zone, art::Part(zone, "startCap"), Image::Shape::Ellipse, {0, kZoneRadius},
             {band, band}, color);
  GameObject* pivot = art::Node(s, zone, end_name, {0, 0}, {band, band});
  pivot->transform.localRotation = -72;  // matches the fill above until the first placement
  art::Shape(s, pivot, art::Part(pivot, "ball"), Image::Shape::Ellipse, {0, kZoneRadius},
             {band + 14, band + 14}, pal::kCream);
  art::Shape(s, pivot, art::Part(pivot, "core"), Image::Shape::Ellipse, {0, kZoneRadius},
             {band - 16, band - 16}, color);
  end_marker = &pivot->transform;
  return zone;
}

// A hit: a mint ring widens at the zone, a gold star pops and sparks fly out along the ring.
GameObject* HitBurst(engine::Scene& s, GameObject* fx) {
  GameObject* hit = art::Node(s, fx, art::Part(fx, "hit"), {0, 0}, {100, 100}, false);
  Image* flash = art::Shape(s, hit, art::Part(hit, "flash"), Image::Shape::Ring, {0, kZoneRadius},
                            {200, 200}, pal::kMint);
  flash->ringThickness = 0.18f;
  Image* spark = art::Shape(s, hit, art::Part(hit, "spark"), Image::Shape::Star, {0, kZoneRadius},
                            {130, 126}, pal::kGoldLight);
  auto* burst = hit->AddComponent<Burst>();
  burst->spark = spark->gameObject();
  burst->flash = flash->gameObject();
  GameObject* fan = art::Node(s, hit, art::Part(hit, "sparks"), {0, kZoneRadius}, {100, 100});
  auto* sparks = fan->AddComponent<feedback::Sparks>();
  constexpr int kSparks = 8;
  for (int k = 0; k < kSparks; ++k) {
    float a = 2 * std::numbers::pi_v<float> * (static_cast<float>(k) + 0.5f) / kSparks;
    float reach = k % 2 == 0 ? 150.0f : 110.0f;
    sparks->parts.push_back(art::Shape(s, fan, art::Part(fan, std::to_string(k)),
                                       Image::Shape::Ellipse, {0, 0}, {22, 22},
                                       k % 2 == 0 ? pal::kGoldLight : pal::kMint)
                                ->gameObject());
    sparks->directions.push_back({reach * std::sin(a), reach * std::cos(a)});
  }
  return hit;
}

// A miss: the ring glows red around the needle and a red cross marks where it stood.
GameObject* MissFlash(engine::Scene& s, GameObject* fx) {
  constexpr Color kRed{1.0f, 0.16f, 0.2f, 1};
  GameObject* miss = art::Node(s, fx, art::Part(fx, "miss"), {0, 0}, {100, 100}, false);
  auto* flash = miss->AddComponent<feedback::Flash>();
  constexpr float kArc = 0.1f;  // of the circle, centred on the needle
  Image* arc =
      art::Shape(s, miss, art::Part(miss, "arc"), Image::Shape::Ring, {0, 0},
                 {kZoneDiameter + 24, kZoneDiameter + 24}, {kRed.r, kRed.g, kRed.b, 0.85f});
  arc->ringThickness = kZoneThickness + 0.05f;
  arc->fillMethod = Image::FillMethod::Radial360;
  arc->fillAmount = kArc;
  arc->transform().localRotation = kArc * 180.0f;
  Image* glow = art::Shape(s, miss, art::Part(miss, "glow"), Image::Shape::Ellipse,
                           {0, kZoneRadius}, {150, 150}, {kRed.r, kRed.g, kRed.b, 0.35f});
  Image* bar1 =
      art::Rounded(s, miss, art::Part(miss, "cross1"), {0, kZoneRadius}, {96, 22}, 11, kRed);
  bar1->transform().localRotation = 45;
  Image* bar2 =
      art::Rounded(s, miss, art::Part(miss, "cross2"), {0, kZoneRadius}, {96, 22}, 11, kRed);
  bar2->transform().localRotation = -45;
  for (Image* image : {arc, glow, bar1, bar2}) flash->Add(image);
  return miss;
}

// The last pin: a padlock over the hub whose shackle springs open before the dial goes (played
// by the lock's results clip). The padlock itself is left out when an endless run ends.
void BuildWinLock(engine::Scene& s, GameObject* dial) {
  GameObject* win = art::Node(s, dial, "dial/winLock", {0, 0}, {kHub, kHub}, false);
  art::Shape(s, win, art::Part(win, "disc"), Image::Shape::Ellipse, {0, 0}, {kHub, kHub},
             {0.07f, 0.05f, 0.15f, 1})
      ->gradientTop = {0.22f, 0.17f, 0.38f, 1};
  GameObject* lock = art::Node(s, win, art::Part(win, "padlock"), {0, -10}, {200, 200});
  // The shackle's left foot is its hinge: it rises out of the body and swings open about it.
  GameObject* swing = art::Node(s, lock, "dial/winLock/shackle", {-52, 20}, {40, 40});
  constexpr Color kSteel{0.82f, 0.84f, 0.92f, 1};
  // An arch over two legs; the legs reach down into the body.
  Image* bow = art::Shape(s, swing, art::Part(swing, "bow"), Image::Shape::Ring, {52, 40},
                          {118, 118}, kSteel);
  bow->ringThickness = 0.24f;
  bow->fillMethod = Image::FillMethod::Radial360;
  bow->fillAmount = 0.5f;
  bow->transform().localRotation = 90;  // the upper half
  for (float x : {0.0f, 104.0f})
    art::Rounded(s, swing, art::Part(swing, x == 0 ? "legL" : "legR"), {x, -2}, {15, 86}, 4,
                 kSteel);
  art::Rounded(s, lock, art::Part(lock, "body"), {0, -34}, {168, 124}, 20, pal::kGoldDeep,
               pal::kGold);
  art::Shape(s, lock, art::Part(lock, "keyhole"), Image::Shape::Keyhole, {0, -36}, {30, 58},
             {0.2f, 0.11f, 0.05f, 1});
  // A ring of sparks as it springs.
  GameObject* fan = art::Node(s, win, "dial/winLock/sparks", {0, 0}, {100, 100}, false);
  auto* sparks = fan->AddComponent<feedback::Sparks>();
  sparks->duration = 0.5f;
  constexpr int kSparks = 12;
  for (int k = 0; k < kSparks; ++k) {
    float a = 2 * std::numbers::pi_v<float> * static_cast<float>(k) / kSparks;
    sparks->parts.push_back(art::Shape(s, fan, art::Part(fan, std::to_string(k)),
                                       Image::Shape::Star, {0, 0}, {34, 33},
                                       k % 2 == 0 ? pal::kGoldLight : pal::kMint)
                                ->gameObject());
    sparks->directions.push_back({250 * std::sin(a), 250 * std::cos(a)});
  }
}

}  // namespace

void BuildDial(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameManager* gm = p.gm;

  // The timer, above the dial.
  p.timerPill = art::Node(s, p.lockUi, "timerPill", {0, 622}, {440, 118});
  art::Rounded(s, p.timerPill, "timerPill/shadow", {0, -10}, {440, 118}, 59, pal::kShadow);
  art::Rounded(s, p.timerPill, "timerPill/bg", {0, 0}, {440, 118}, 59, {0.07f, 0.06f, 0.15f, 0.92f},
               {0.15f, 0.12f, 0.28f, 0.92f});
  Image* clock = art::Shape(s, p.timerPill, "timerPill/clock", Image::Shape::Ring, {-164, 0},
                            {58, 58}, pal::kGold);
  clock->ringThickness = 0.22f;
  art::Rounded(s, p.timerPill, "timerPill/hand", {-164, 9}, {7, 22}, 3, pal::kGold);
  // Wide enough for the precise form ("12.34s") shown on the failure panel.
  gm->timer = art::Label(s, p.timerPill, "timer", "0", {40, 2}, {340, 110}, 74, pal::kCream);

  GameObject* dial = art::Node(s, p.lockUi, "dial", kDialCentre, {kRimDiameter, kRimDiameter});
  art::Shape(s, dial, "dial/shadow", Image::Shape::Ellipse, {14, -22},
             {kRimDiameter + 10, kRimDiameter + 10}, pal::kShadow);
  art::Shape(s, dial, "dial/rim", Image::Shape::Ellipse, {0, 0}, {kRimDiameter, kRimDiameter},
             pal::kGoldDeep)
      ->gradientTop = pal::kGoldLight;
  art::Shape(s, dial, "dial/bezel", Image::Shape::Ellipse, {0, 0}, {kDialFace + 22, kDialFace + 22},
             {0.36f, 0.22f, 0.06f, 1});
  art::Shape(s, dial, "dial/face", Image::Shape::Ellipse, {0, 0}, {kDialFace, kDialFace},
             {0.035f, 0.03f, 0.09f, 1})
      ->gradientTop = {0.14f, 0.11f, 0.27f, 1};

  // Ticks every 2.5 percent, a bold one every quarter.
  for (int i = 0; i < kTicks; ++i) {
    bool major = i % 10 == 0;
    float deg = 360.0f * static_cast<float>(i) / kTicks;
    float rad = deg * std::numbers::pi_v<float> / 180.0f;
    float r = major ? 372.0f : 376.0f;
    Image* tick =
        art::Rounded(s, dial, "dial/tick" + std::to_string(i),
                     {r * std::sin(rad), r * std::cos(rad)}, major ? Vec2{12, 34} : Vec2{6, 18}, 3,
                     major ? pal::kGold : Color{0.62f, 0.58f, 0.82f, 0.6f});
    tick->transform().localRotation = -deg;
  }

  Image* track = art::Shape(s, dial, "dial/track", Image::Shape::Ring, {0, 0},
                            {kZoneDiameter + 8, kZoneDiameter + 8}, {0.01f, 0.01f, 0.04f, 1});
  track->ringThickness = kZoneThickness + 0.025f;
  Image* groove = art::Shape(s, dial, "dial/groove", Image::Shape::Ring, {0, 0},
                             {kZoneDiameter - 20, kZoneDiameter - 20}, {1, 1, 1, 0.05f});
  groove->ringThickness = 0.01f;

  gm->zone = Zone(s, dial, "zone", "endBallRotator", pal::kMint, true, gm->endBallRotator);
  gm->zone2 = Zone(s, dial, "zone2", "endBallRotator2", pal::kRose, false, gm->endBallRotator2);

  // Tap effects: pivots turned to the needle by the game. A hit bursts at the zone, a miss
  // flashes the ring red; which one is told by the game's own count of lost hearts.
  auto* tally = dial->AddComponent<feedback::TapTally>();
  tally->gm = gm;
  gm->clickEffect.clear();
  for (int i = 0; i < 3; ++i) {
    GameObject* fx =
        art::Node(s, dial, "clickEffect[" + std::to_string(i) + "]", {0, 0}, {100, 100}, false);
    auto* tap = fx->AddComponent<feedback::TapFeedback>();
    tap->tally = tally;
    tap->hit = HitBurst(s, fx);
    tap->miss = MissFlash(s, fx);
    gm->clickEffect.push_back(fx);
  }

  // The needle points up at rotation 0.
  GameObject* picker = art::Node(s, dial, "pickerRotator", {0, 0}, {60, 760});
  art::Shape(s, picker, "pickerRotator/shadow", Image::Shape::Triangle, {7, 240}, {40, 250},
             pal::kShadow);
  art::Shape(s, picker, "pickerRotator/blade", Image::Shape::Triangle, {0, 250}, {40, 250},
             pal::kGoldDeep)
      ->gradientTop = pal::kGoldLight;
  art::Shape(s, picker, "pickerRotator/edge", Image::Shape::Triangle, {-5, 256}, {12, 226},
             {1, 1, 1, 0.45f});
  // A bright bead where the blade crosses the zones' ring.
  art::Shape(s, picker, "pickerRotator/bead", Image::Shape::Ellipse, {0, kZoneRadius}, {20, 20},
             pal::kCream);
  gm->pickerRotator = &picker->transform;

  art::Shape(s, dial, "dial/hubShadow", Image::Shape::Ellipse, {6, -10}, {kHub + 10, kHub + 10},
             pal::kShadow);
  art::Shape(s, dial, "dial/hub", Image::Shape::Ellipse, {0, 0}, {kHub, kHub},
             {0.07f, 0.05f, 0.15f, 1})
      ->gradientTop = {0.22f, 0.17f, 0.38f, 1};
  Image* hub_ring =
      art::Shape(s, dial, "dial/hubRing", Image::Shape::Ring, {0, 0}, {kHub, kHub}, pal::kGold);
  hub_ring->ringThickness = 0.05f;
  gm->lockLifeText =
      art::Label(s, dial, "lockLifeText", "0", {0, 20}, {270, 150}, 128, pal::kCream);
  auto* punch = gm->lockLifeText->gameObject()->AddComponent<feedback::Punch>();
  for (GameObject* fx : gm->clickEffect) fx->GetComponent<feedback::TapFeedback>()->counter = punch;
  engine::Text* pins =
      art::Label(s, dial, "dial/pinsLabel", "pins", {0, -74}, {200, 56}, 40, pal::kMuted);
  pins->gameObject()->AddComponent<feedback::PinWord>()->count = gm->lockLifeText;
  BuildWinLock(s, dial);
}

}  // namespace scenes
