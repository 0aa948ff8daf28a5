#pragma once
// The platform's user data folder for pinpick, shared by the window and headless backends, and
// the one message box the program shows before its window.

#include <string>

namespace backend {

// SDL's preference path for pinpick (created if missing), without the trailing separator.
// Empty (and a log line) when the platform has none. Needs no SDL_Init.
std::string DefaultDataFolder();

// Tells the player something that stops the game before any scene runs (the data folder is in
// use), in a message box of the platform: a game started from a desktop menu has nobody reading
// its standard error. Logged too; without a display only the log has it. Needs no SDL_Init.
void ShowMessageBox(const std::string& title, const std::string& text);

}  // namespace backend
