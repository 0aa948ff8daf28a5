#pragma once
// The platform's user data folder for pinpick, shared by the window and headless backends, and
// the one message box the program shows before its window.

#include <string>

namespace backend {

// The user data folder for pinpick (created if missing), without the trailing separator: on
// Linux $XDG_DATA_HOME/pinpick/pinpick when XDG_DATA_HOME is an absolute path (an empty or
// relative one is ignored, as the XDG base directory rules say), else
// ~/.local/share/pinpick/pinpick; elsewhere SDL's preference path. Empty (and a log line) when
// the platform has none. Needs no SDL_Init.
std::string DefaultDataFolder();

// Tells the player something that stops the game before any scene runs (the data folder is in
// use), in a message box of the platform: a game started from a desktop menu has nobody reading
// its standard error. Logged too; without a display only the log has it. Needs no SDL_Init.
void ShowMessageBox(const std::string& title, const std::string& text);

}  // namespace backend
