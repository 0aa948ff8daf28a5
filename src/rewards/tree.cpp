// The jewel tree as far as the rest of the game needs it: the counters' reset and the per-frame
// block. Growth, harvest and the real-time countdown belong to the tree view.

#include <string>

#include "core/format.h"
#include "core/game_manager.h"

void GameManager::SetText() {
  rubysToDisplay = static_cast<float>(rubys);
  rubysToDisplayTarget = static_cast<float>(rubys);
  jewelsToDisplay = static_cast<float>(jewels);
  rubyDisplay->SetText(std::to_string(rubys));
  jewelDisplay->SetText(std::to_string(jewels));
}

void GameManager::TreeFrame() {}
