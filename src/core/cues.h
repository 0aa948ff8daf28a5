#pragma once
// The game's nine sound cues. A cue is played by one of these constants, never by a bare string,
// so that a misspelt cue does not compile; each one's name is the key of the cue table.

#include <array>
#include <string_view>

class Cue {
 public:
  consteval explicit Cue(const char* name) : name_(name) {}
  constexpr std::string_view name() const { return name_; }

 private:
  std::string_view name_;
};

namespace cues {
inline constexpr Cue kButton{"Button"};
inline constexpr Cue kPick{"Pick"};
inline constexpr Cue kHeartMinus{"Heart-"};
inline constexpr Cue kHeartPlus{"Heart+"};
inline constexpr Cue kWin{"Win"};
inline constexpr Cue kLose{"Lose"};
inline constexpr Cue kSpawn{"Spawn"};
inline constexpr Cue kCollect{"Collect"};
inline constexpr Cue kOpen{"Open"};

// Every cue, in the order of the cue table.
inline constexpr std::array kAll{kButton, kPick,  kHeartMinus, kHeartPlus, kWin,
                                 kLose,   kSpawn, kCollect,    kOpen};
}  // namespace cues
