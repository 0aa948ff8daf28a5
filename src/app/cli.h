#pragma once
// The command line: the window (default), `script` (headless) and `save show|write`.

#include <string>

namespace pinpick {

// Parses the arguments and runs the chosen mode; the process exit status: 0 on success, 2 for a
// usage or script error, 1 when the run itself fails.
int RunCli(int argc, char** argv);

// The window's hold on its data folder, which becomes the persistent data path. True to play:
// with the folder's lock held, or without it when the lock file cannot be made (a read-only
// folder), and then nothing is saved for the run and the player is told. False when another
// copy holds the folder, or when others can write it (engine::WhyOthersCanWrite); the player was
// told in a message box.
bool TakeWindowDataFolder(const std::string& dir);

}  // namespace pinpick
