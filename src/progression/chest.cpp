/*
 * Awake keeps the cover's starting material as the unlocked look, and Faded puts that or the
 * locked one on cover and box, after finishing any deactivation the animator's flag asks for.
 */
#include "progression/chest.h"

#include "core/audio_manager.h"
#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "screens/menu_manager.h"

void ModelRenderer::SetMaterial(const Material& m) {
  material_ = m;
  for (auto* img : bodyImages) img->color = m.body;
  for (auto* img : trimImages) img->color = m.trim;
}

void Chest::Awake() {
  gameManager = GameManager::Instance;
  menuManager = gameManager ? gameManager->menuManager : nullptr;
  if (cover)
    if (auto* r = cover->GetComponent<ModelRenderer>()) material[0] = r->material();
}

void Chest::Faded() {
  // Awake finds no menu if the game manager did not exist yet, so the lookup is repeated here.
  if (!menuManager && GameManager::Instance) menuManager = GameManager::Instance->menuManager;
  auto* a = gameObject()->GetComponent<engine::Animator>();
  if (a && a->GetBool("Deactivate")) {
    // Cleared first, so that a later call just repaints unless the flag is set again.
    a->SetBool("Deactivate", false);
    gameObject()->SetActive(false);
    if (menuManager) menuManager->ChangeModel();
  }
  // Entry 0 is the look Awake saved.
  const Material& m = material[unlocked ? 0 : 1];
  for (engine::GameObject* part : {cover, box})
    if (part)
      if (auto* r = part->GetComponent<ModelRenderer>()) r->SetMaterial(m);
}

void Chest::Open() {
  AudioManager::PlayCue(cues::kOpen);
  if (!gameManager) gameManager = GameManager::Instance;
  gameManager->SpawnCoins();
}

void Chest::VisitFields(engine::FieldVisitor& v) const {
  v("box", box)("cover", cover)("unlocked", unlocked);
}
