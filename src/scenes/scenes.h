#pragma once
// The game's two scenes, by build index: 0 the loading scene, 1 the game scene.

#include <memory>

#include "platform/engine/scene.h"

namespace platform {
class HouseSpot;
}

// Registers both builders with the scene manager, and the game's house spot with the house
// videos.
void RegisterScenes();

// Whether the game scene's advert component asks for test adverts: yes unless told otherwise
// (scripts and tests want the short test spot); the window turns it off.
void SetAdvertTestMode(bool on);
bool AdvertTestMode();

// The house videos' spot: the game's own chests and tree (video_break.cpp).
void RegisterHouseSpot();
// One such spot, not yet built (the drawing benchmarks pose one themselves).
std::unique_ptr<platform::HouseSpot> MakeHouseSpot();

void BuildLoadingScene(engine::Scene& scene);
void BuildGameScene(engine::Scene& scene);
