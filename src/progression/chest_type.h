#pragma once
// The chest types. The save file and GameManager keep the type as a plain int (the file format
// fixes it), so these are named ints rather than an enum class: compare and index with them
// directly. What each type is lives in its row of the catalogue (chest_catalogue.h).

namespace chest {

enum Type : int {
  kStory = 0,        // owned from the start; grows one pin with every full win
  kInfinity = 1,     // endless, one leaderboard per difficulty level
  kSprint = 2,       // endless against a minute; zones half a turn apart, shrinking, faster
  kRandomWidth = 3,  // endless; every zone of a random width
  kFading = 4,       // 25 pins; the zone fades out after every tap
  kTwoZones = 5,     // 50 pins; two zones on the dial at once
  kTypeCount,        // not a chest: how many there are (a new type goes above this line)
};

// GameManager::chestBought: one flag per chest type and three more that no chest uses, never
// owned (the file keeps ten: SaveSystem::kChestSlots).
inline constexpr int kBoughtSlots = 9;
// The sizes of the story chest (chestLevel 0 to 4); every other type has one.
inline constexpr int kStorySizes = 5;

// Whether `type` names a chest (0 to 5).
constexpr bool IsType(int type) {
  return type >= 0 && type < kTypeCount;
}

}  // namespace chest
