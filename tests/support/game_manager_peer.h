#pragma once
// Reaches GameManager's private state in tests, where a case needs a value that play would take
// long to reach.

#include "core/game_manager.h"

struct GameManagerTestPeer {
  static void SetCoinsForWin(GameManager& gm, int coins) { gm.coinsForWin = coins; }
  static void StorySizeUnlock(GameManager& gm) { gm.StorySizeUnlock(); }
  static void StoryAdvance(GameManager& gm) { gm.StoryAdvance(); }
};
