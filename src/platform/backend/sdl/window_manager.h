#pragma once
// What the window system around a window can do, beyond what SDL tells.

struct SDL_Window;

namespace backend {

// Whether something takes the window full screen when SDL asks it to. On X, only a window
// manager does: under a bare X server SDL would take the window for full screen while it stays
// as it was, and the game would lay out for the screen. Elsewhere SDL does it itself.
bool FullscreenIsHonoured(SDL_Window* window);

}  // namespace backend
