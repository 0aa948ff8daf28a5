#pragma once
// Identifiers of the games service's achievements and leaderboards (product configuration).

#include <array>

namespace GPGSIds {
inline constexpr const char* achievement_welcome = "CgkIpinpick_welcome";
inline constexpr const char* leaderboard_normal_chest = "CgkIpinpick_lb_normal";
inline constexpr const char* leaderboard_infinity_chest__0 = "CgkIpinpick_lb_inf0";
inline constexpr const char* leaderboard_infinity_chest__1 = "CgkIpinpick_lb_inf1";
inline constexpr const char* leaderboard_infinity_chest__2 = "CgkIpinpick_lb_inf2";
inline constexpr const char* leaderboard_infinity_chest__3 = "CgkIpinpick_lb_inf3";
inline constexpr const char* leaderboard_infinity_chest__4 = "CgkIpinpick_lb_inf4";
inline constexpr const char* leaderboard_infinity_chest__5 = "CgkIpinpick_lb_inf5";
inline constexpr const char* leaderboard_infinity_chest__6 = "CgkIpinpick_lb_inf6";
inline constexpr const char* leaderboard_infinity_chest__7 = "CgkIpinpick_lb_inf7";
inline constexpr const char* leaderboard_infinity_chest__8 = "CgkIpinpick_lb_inf8";
inline constexpr const char* leaderboard_infinity_chest__9 = "CgkIpinpick_lb_inf9";

// The infinity chest's ten boards, one per difficulty level, by level.
inline constexpr std::array<const char*, 10> kInfinityBoards{
    leaderboard_infinity_chest__0, leaderboard_infinity_chest__1, leaderboard_infinity_chest__2,
    leaderboard_infinity_chest__3, leaderboard_infinity_chest__4, leaderboard_infinity_chest__5,
    leaderboard_infinity_chest__6, leaderboard_infinity_chest__7, leaderboard_infinity_chest__8,
    leaderboard_infinity_chest__9};
}  // namespace GPGSIds

// The infinity chest's board of a difficulty level; null outside 0 to 9.
const char* InfinityLeaderboard(int difficultyLevel);
