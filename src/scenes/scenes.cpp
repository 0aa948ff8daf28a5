#include "scenes/scenes.h"

void RegisterScenes() {
  engine::SceneManager::Register(0, BuildLoadingScene);
  engine::SceneManager::Register(1, BuildGameScene);
}
