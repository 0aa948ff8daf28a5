#pragma once
// The game's two scenes, by build index: 0 the loading scene, 1 the game scene.

#include <memory>

#include "platform/engine/scene.h"
#include "platform/house_spot.h"

// Registers both builders with the scene manager.
void RegisterScenes();

// Whether the game scene's advert component asks for test adverts: yes unless told otherwise
// (scripts and tests want the short test spot); the window turns it off.
void SetAdvertTestMode(bool on);
bool AdvertTestMode();

// The spot of the game's own rewarded videos: its chests and tree (video_break.cpp), not yet
// built. Handed to the advertising backend that plays house videos; the drawing benchmarks pose
// one themselves.
std::unique_ptr<platform::HouseSpot> MakeHouseSpot();

void BuildLoadingScene(engine::Scene& scene);
void BuildGameScene(engine::Scene& scene);
