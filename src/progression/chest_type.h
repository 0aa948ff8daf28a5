#pragma once
// The six chest types. The save file and GameManager keep the type as a plain int (the file
// format fixes it), so these are named ints rather than an enum class: compare and index with
// them directly.

namespace chest {

enum Type : int {
  kStory = 0,        // owned from the start; grows one pin with every full win
  kInfinity = 1,     // endless, one leaderboard per difficulty level
  kSprint = 2,       // endless against a minute; zones half a turn apart, shrinking, faster
  kRandomWidth = 3,  // endless; every zone of a random width
  kFading = 4,       // 25 pins; the zone fades out after every tap
  kTwoZones = 5,     // 50 pins; two zones on the dial at once
};

inline constexpr int kTypeCount = 6;

// Whether `type` names a chest (0 to 5).
constexpr bool IsType(int type) {
  return type >= 0 && type < kTypeCount;
}

}  // namespace chest
