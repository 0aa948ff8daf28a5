#pragma once
// The boards and achievements the server keeps: the game's own, from its catalogue, so that the
// server never knows an identifier the game does not.

#include <string>
#include <string_view>
#include <vector>

namespace server {

const std::vector<std::string>& Boards();
bool IsBoard(std::string_view id);
bool IsAchievement(std::string_view id);

// The achievements the server unlocks itself, at a count of the player's verified wins.
struct WinAchievement {
  int wins;
  const char* id;
};
const std::vector<WinAchievement>& WinAchievements();
bool IsWinAchievement(std::string_view id);

}  // namespace server
