#pragma once
// The game's two scenes, by build index: 0 the loading scene, 1 the game scene.

#include "platform/engine/scene.h"

// Registers both builders with the scene manager.
void RegisterScenes();

void BuildLoadingScene(engine::Scene& scene);
void BuildGameScene(engine::Scene& scene);
