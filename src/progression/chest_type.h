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
// GameManager::chestBought: one flag per chest type and three more that no chest uses, never
// owned (the file keeps ten: SaveSystem::kChestSlots).
inline constexpr int kBoughtSlots = 9;
// The sizes of the story chest (chestLevel 0 to 4); every other type has one.
inline constexpr int kStorySizes = 5;

// Whether `type` names a chest (0 to 5).
constexpr bool IsType(int type) {
  return type >= 0 && type < kTypeCount;
}

// The chest model that shows a chest of `type`: the story chest has one per size (0 to 4), the
// infinity chest is model 5 and the other four follow it, 6 to 9.
constexpr int ModelId(int type, int storySize) {
  return type == kStory ? storySize : type == kInfinity ? 5 : type + 4;
}
// The chest models, 0 to 9.
inline constexpr int kModelCount = ModelId(kTypeCount - 1, 0) + 1;

}  // namespace chest
