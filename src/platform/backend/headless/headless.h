#pragma once
// The headless backend's drawing: a scene rendered offscreen with SDL's software renderer and
// saved as a PNG. Needs no display and no SDL_Init.

#include <string>

#include "platform/backend/data_folder.h"

namespace engine {
class Scene;
}

namespace backend {

// Draws `scene` as the window would at width x height pixels (letterboxed) and writes a PNG.
// False (and a log line) on failure.
bool WriteScreenshot(const engine::Scene& scene, const std::string& png_path, int width = 1080,
                     int height = 1920);

}  // namespace backend
