#pragma once
// Identifiers of the games service's achievements and leaderboards (product configuration).
// They are the keys under which unlocks and scores are stored: once shipped, a value never
// changes, or the players' progress on it is lost.

#include <array>

namespace GPGSIds {
inline constexpr const char* achievement_welcome = "pinpick.achievement.welcome";
inline constexpr const char* achievement_ruby_rain = "pinpick.achievement.ruby_rain";
inline constexpr const char* achievement_10 = "pinpick.achievement.chests_10";
inline constexpr const char* achievement_25 = "pinpick.achievement.chests_25";
inline constexpr const char* achievement_50 = "pinpick.achievement.chests_50";
inline constexpr const char* achievement_100 = "pinpick.achievement.chests_100";
inline constexpr const char* achievement_tree_level_1 = "pinpick.achievement.tree_stage_1";
inline constexpr const char* achievement_tree_level_2 = "pinpick.achievement.tree_stage_2";
inline constexpr const char* achievement_tree_level_3 = "pinpick.achievement.tree_stage_3";
inline constexpr const char* achievement_tree_level_4 = "pinpick.achievement.tree_stage_4";
inline constexpr const char* achievement_tree_level_5 = "pinpick.achievement.tree_stage_5";
inline constexpr const char* leaderboard_normal_chest = "pinpick.leaderboard.story_chest";
inline constexpr const char* leaderboard_infinity_chest__0 = "pinpick.leaderboard.infinity_chest.0";
inline constexpr const char* leaderboard_infinity_chest__1 = "pinpick.leaderboard.infinity_chest.1";
inline constexpr const char* leaderboard_infinity_chest__2 = "pinpick.leaderboard.infinity_chest.2";
inline constexpr const char* leaderboard_infinity_chest__3 = "pinpick.leaderboard.infinity_chest.3";
inline constexpr const char* leaderboard_infinity_chest__4 = "pinpick.leaderboard.infinity_chest.4";
inline constexpr const char* leaderboard_infinity_chest__5 = "pinpick.leaderboard.infinity_chest.5";
inline constexpr const char* leaderboard_infinity_chest__6 = "pinpick.leaderboard.infinity_chest.6";
inline constexpr const char* leaderboard_infinity_chest__7 = "pinpick.leaderboard.infinity_chest.7";
inline constexpr const char* leaderboard_infinity_chest__8 = "pinpick.leaderboard.infinity_chest.8";
inline constexpr const char* leaderboard_infinity_chest__9 = "pinpick.leaderboard.infinity_chest.9";

// The infinity chest's ten boards, one per difficulty level, by level.
inline constexpr std::array<const char*, 10> kInfinityBoards{
    leaderboard_infinity_chest__0, leaderboard_infinity_chest__1, leaderboard_infinity_chest__2,
    leaderboard_infinity_chest__3, leaderboard_infinity_chest__4, leaderboard_infinity_chest__5,
    leaderboard_infinity_chest__6, leaderboard_infinity_chest__7, leaderboard_infinity_chest__8,
    leaderboard_infinity_chest__9};
}  // namespace GPGSIds

// The infinity chest's board of a difficulty level; null outside 0 to 9.
const char* InfinityLeaderboard(int difficultyLevel);
