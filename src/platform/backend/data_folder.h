#pragma once
// The platform's user data folder for pinpick, shared by the window and headless backends.

#include <string>

namespace backend {

// SDL's preference path for pinpick (created if missing), without the trailing separator.
// Empty (and a log line) when the platform has none. Needs no SDL_Init.
std::string DefaultDataFolder();

}  // namespace backend
