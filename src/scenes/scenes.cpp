/*
 * Ties build indices to scene builders and keeps one process-wide flag for test adverts, initially
 * on.
 */
#include "scenes/scenes.h"

void RegisterScenes() {
  engine::SceneManager::Register(0, BuildLoadingScene);
  engine::SceneManager::Register(1, BuildGameScene);
}

namespace {
bool g_advert_test_mode = true;
}
void SetAdvertTestMode(bool on) {
  g_advert_test_mode = on;
}
bool AdvertTestMode() {
  return g_advert_test_mode;
}
