#pragma once
// The browser's main loop: the window app's frame, called from the page's animation frames.
// The page itself (the canvas that fills the tab, the data folder in IndexedDB, one tab per data
// folder) is set up by its own script before main runs: assets/web/.

#include "platform/backend/sdl/window_app.h"
#include "platform/engine/math.h"

namespace backend::web {

// The data folder: a browser file system kept in IndexedDB, mounted and read before main.
inline constexpr const char* kDataFolder = "/data";

// Hands an opened window app to the browser's animation frames and returns at once; the app,
// and whatever `step` runs, live until the tab closes. Every animation frame runs `step` (one
// frame of the game in that window: the app's Step and nothing that waits); around it, a hidden
// tab stands still (no frame runs, and the first one back does not count the time away), the
// network is what the browser says it is, and a frame that changed a file of the data folder has
// it written to IndexedDB before the next one.
void RunInBrowser(WindowApp& app, bool (*step)());

// Where a point of the reference area lies on the canvas, in fractions of its width and height
// from its top left: for the page's tests, which tap where a player would.
engine::Vec2 CanvasFraction(engine::Vec2 reference);

}  // namespace backend::web
