/*
 * Moves the reward tokens and pays each one out on the display when it hits something. A
 * Collectible draws its force once in Awake, is launched from its parent's origin at each
 * activation, and on collision updates the coin, jewel or tree display according to its type
 * before switching itself off. SpawnedObject is a separate mover that drifts towards a target.
 */
#include "rewards/collectible.h"

#include <string>

#include "core/audio_manager.h"
#include "core/format.h"
#include "core/game_manager.h"
#include "platform/engine/object.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "progression/level_arrays.h"
#include "screens/menu_manager.h"

void Collectible::Awake() {
  gameManager = GameManager::Instance;
  // The template is stored inactive, so this runs at the first spawn, after the pooler has
  // written the screen scale.
  force = engine::Random::Range(0.2f * f, f) * resolutionFactor;
  rigid = gameObject()->GetComponent<engine::Rigidbody2D>();
}

void Collectible::OnEnable() {
  if (rigid) rigid->SetSimulated(true);
  transform().localPosition = {0, 0, 0};
  if (type != 2 && rigid) {
    // The random point only supplies a direction: (6, 8) becomes the unit vector (-0.6, -0.8), so
    // the push is as strong whichever way it goes.
    engine::Vec2 r{engine::Random::Range(-10.0f, 10.0f), engine::Random::Range(-10.0f, 10.0f)};
    engine::Vec2 direction = (engine::Vec2{0, 0} - r).Normalized();
    rigid->AddForce(direction * force);
  }
}

void Collectible::OnDisable() {
  if (rigid) rigid->SetSimulated(false);
}

void Collectible::OnCollisionEnter2D(const engine::Collision2D&) {
  GameManager* gm = gameManager ? gameManager : GameManager::Instance;
  switch (type) {
    case 0:
      gm->CollectCoin();
      break;
    case 1:
      gm->jewelsToDisplay += static_cast<float>(gm->jewelsPerJewel);
      // Leaving the tree view shows the balance while tokens still fly: those must not count
      // their jewels again.
      if (gm->jewelsToDisplay > static_cast<float>(gm->jewels))
        gm->jewelsToDisplay = static_cast<float>(gm->jewels);
      gm->jewelDisplay->SetText(FormatCounter(gm->jewelsToDisplay, gm->jewels));
      break;
    case 2:
      if (gm->treeExpSlider) {
        gm->treeExpSlider->SetValueWithoutNotify(gm->treeExpSlider->value() + gm->sliderDropValue);
        // The threshold sits just below 1 because summed float drops may not reach it exactly. The
        // top level has no further growth to start.
        if (gm->treeExpSlider->value() > 0.9999f && gm->treeLevel != LevelArrays::kTopTreeLevel)
          gm->menuManager->StartGrowTreeAnimation(
              gm->levelArrays->treeStageLevel[static_cast<std::size_t>(gm->treeLevel)]);
      }
      break;
    default:
      break;
  }
  // Done after the switch, so a token of an unknown type is removed too.
  gameObject()->SetActive(false);
  AudioManager::PlayCue(cues::kCollect);
}

void Collectible::VisitFields(engine::FieldVisitor& v) const {
  v("f", f)("resolutionFactor", resolutionFactor)("force", force)("type", type);
}

// With its own transform as target, Update leaves the object where it is.
void SpawnedObject::Start() {
  // Before its first frame it takes the first transform on its object: its own.
  if (!target) target = &transform();
}

void SpawnedObject::OnEnable() {
  if (auto* body = gameObject()->GetComponent<engine::Rigidbody>())
    body->velocity = {engine::Random::Range(-sideForce, sideForce),
                      engine::Random::Range(-sideForce, sideForce), 0};
}

void SpawnedObject::Update() {
  if (!target) return;
  // A fraction of the remaining gap, so the motion slows on approach: 0.02 s times a modifier of 5
  // covers a tenth of it.
  float k = engine::Time::deltaTime() * engine::Random::Range(minModifier, maxModifier);
  transform().SetPosition(engine::Vec3::Lerp(transform().position(), target->position(), k));
}

void SpawnedObject::VisitFields(engine::FieldVisitor& v) const {
  v("sideForce", sideForce)("minModifier", minModifier)("maxModifier", maxModifier);
}
