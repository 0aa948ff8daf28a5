/*
 * Refreshes the tree controls, then zeroes the bar whatever SetSlider put there.
 */
#include "rewards/tree_manager.h"

#include "core/game_manager.h"

void TreeManager::TreeFinsish() {
  GameManager* gm = GameManager::Instance;
  gm->SetTreeButtons();
  gm->SetSlider();
  gm->treeExpSlider->SetValueWithoutNotify(0);
}
