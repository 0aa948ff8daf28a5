#pragma once
// A scene drawn without a window: SDL's software renderer into a surface in memory. Needs no
// display and no SDL_Init.

#include <cstdint>
#include <vector>

namespace engine {
class Scene;
}

namespace backend {

// Draws `scene` (then the overlay, when it is shown) as the window would at width x height
// pixels, letterboxed, into `rgb` (3 bytes a pixel, rows top to bottom). False (and a log line)
// when no surface or renderer can be made. With `frames` above 1 the same drawer draws it that
// many times over, as a window does frame after frame, and the last drawing is kept: what
// the drawer keeps between frames then shows.
bool DrawOffscreen(const engine::Scene& scene, int width, int height,
                   std::vector<std::uint8_t>& rgb, int frames = 1);

}  // namespace backend
