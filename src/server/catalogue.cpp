/*
 * Tells which boards and achievements exist, from the game's own catalogue and one fixed table of
 * win counts. Lookups test the kind as well as the id, so a leaderboard's id is no achievement.
 * IsWinAchievement scans the same table that WinAchievements hands out, so the two can't disagree.
 */
#include "server/catalogue.h"

#include "services/games_catalogue.h"
#include "services/gpgs_ids.h"

namespace server {

const std::vector<std::string>& Boards() {
  // Built on the first call, which C++ makes safe across threads, and then shared by reference in
  // catalogue order.
  static const std::vector<std::string> boards = [] {
    std::vector<std::string> ids;
    for (const auto& item : games_catalogue::kItems)
      if (item.kind == games_catalogue::Kind::kLeaderboard) ids.emplace_back(item.id);
    return ids;
  }();
  return boards;
}

bool IsBoard(std::string_view id) {
  const auto* item = games_catalogue::Find(id);
  return item != nullptr && item->kind == games_catalogue::Kind::kLeaderboard;
}

bool IsAchievement(std::string_view id) {
  const auto* item = games_catalogue::Find(id);
  return item != nullptr && item->kind == games_catalogue::Kind::kAchievement;
}

const std::vector<WinAchievement>& WinAchievements() {
  // The game leaves these four without a rule; the local service counts opened chests, and so
  // does the server, from the wins it verified.
  static const std::vector<WinAchievement> list = {{10, GPGSIds::achievement_10},
                                                   {25, GPGSIds::achievement_25},
                                                   {50, GPGSIds::achievement_50},
                                                   {100, GPGSIds::achievement_100}};
  return list;
}

bool IsWinAchievement(std::string_view id) {
  for (const auto& a : WinAchievements())
    if (id == a.id) return true;
  return false;
}

}  // namespace server
