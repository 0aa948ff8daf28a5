#pragma once
// What the games service offers for pinpick: every achievement with its title and one-line
// description, and every leaderboard with its title. One table, so an identifier added to GPGSIds
// has one place to be described; the service's own screens show these texts.

#include <array>
#include <cstddef>
#include <string_view>

#include "services/gpgs_ids.h"

namespace games_catalogue {

enum class Kind { kAchievement, kLeaderboard };

struct Item {
  Kind kind;
  const char* id;           // a GPGSIds value
  const char* title;        //
  const char* description;  // achievements only; empty for a leaderboard
};

// Achievements in the order the service's screen lists them, then the leaderboards.
inline constexpr std::array<Item, 22> kItems{{
    {Kind::kAchievement, GPGSIds::achievement_welcome, "Welcome", "Sign in to the games service."},
    {Kind::kAchievement, GPGSIds::achievement_ruby_rain, "Ruby Rain", "Hold 1000 coins at once."},
    {Kind::kAchievement, GPGSIds::achievement_10, "Lid Lifter", "Open 10 chests."},
    {Kind::kAchievement, GPGSIds::achievement_25, "Lock Breaker", "Open 25 chests."},
    {Kind::kAchievement, GPGSIds::achievement_50, "Master Picker", "Open 50 chests."},
    {Kind::kAchievement, GPGSIds::achievement_100, "Treasure Hunter", "Open 100 chests."},
    {Kind::kAchievement, GPGSIds::achievement_tree_level_1, "Seedling",
     "Grow the jewel tree to stage 1."},
    {Kind::kAchievement, GPGSIds::achievement_tree_level_2, "Sapling",
     "Grow the jewel tree to stage 2."},
    {Kind::kAchievement, GPGSIds::achievement_tree_level_3, "Young Tree",
     "Grow the jewel tree to stage 3."},
    {Kind::kAchievement, GPGSIds::achievement_tree_level_4, "Jewel Bearer",
     "Grow the jewel tree to stage 4."},
    {Kind::kAchievement, GPGSIds::achievement_tree_level_5, "Full Bloom",
     "Grow the jewel tree to stage 5."},
    {Kind::kLeaderboard, GPGSIds::leaderboard_normal_chest, "Story Chest", ""},
    {Kind::kLeaderboard, GPGSIds::leaderboard_infinity_chest__0, "Infinity Chest, difficulty 0",
     ""},
    {Kind::kLeaderboard, GPGSIds::leaderboard_infinity_chest__1, "Infinity Chest, difficulty 1",
     ""},
    {Kind::kLeaderboard, GPGSIds::leaderboard_infinity_chest__2, "Infinity Chest, difficulty 2",
     ""},
    {Kind::kLeaderboard, GPGSIds::leaderboard_infinity_chest__3, "Infinity Chest, difficulty 3",
     ""},
    {Kind::kLeaderboard, GPGSIds::leaderboard_infinity_chest__4, "Infinity Chest, difficulty 4",
     ""},
    {Kind::kLeaderboard, GPGSIds::leaderboard_infinity_chest__5, "Infinity Chest, difficulty 5",
     ""},
    {Kind::kLeaderboard, GPGSIds::leaderboard_infinity_chest__6, "Infinity Chest, difficulty 6",
     ""},
    {Kind::kLeaderboard, GPGSIds::leaderboard_infinity_chest__7, "Infinity Chest, difficulty 7",
     ""},
    {Kind::kLeaderboard, GPGSIds::leaderboard_infinity_chest__8, "Infinity Chest, difficulty 8",
     ""},
    {Kind::kLeaderboard, GPGSIds::leaderboard_infinity_chest__9, "Infinity Chest, difficulty 9",
     ""},
}};

// The entry of an identifier, or null when the catalogue has none.
constexpr const Item* Find(std::string_view id) {
  for (const Item& item : kItems)
    if (id == item.id) return &item;
  return nullptr;
}

}  // namespace games_catalogue
