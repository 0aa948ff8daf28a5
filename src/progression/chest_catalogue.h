#pragma once
// Every chest type in one table, a row per type: how its lock is laid out, its columns of the
// level tables, the time a repeat gives it, its price, its models and camera, its name and where
// its wins are scored. A new chest is an enumerator in chest_type.h, a row here and its art in
// scenes/chests_view.cpp (its tile's colour, its model's look); the checks at the end of this
// file stop the build while any of it is missing.

#include <array>
#include <cstddef>
#include <iterator>

#include "progression/chest_type.h"

namespace chest {

// The difficulty levels 0 to 9: each has a value in every level column.
inline constexpr int kDifficultyLevels = 10;
// The camera's size classes 0 to 4 (its integer "Chest"): how near it comes to the chest, and
// how large the scene makes the model.
inline constexpr int kSizeClasses = 5;

// A column of the level tables: a value per difficulty level. Made by Levels(), which takes
// exactly as many values as there are levels.
struct LevelColumn {
  std::array<float, kDifficultyLevels> value{};
  bool filled = false;
  constexpr float operator[](int level) const { return value[static_cast<std::size_t>(level)]; }
};

template <std::size_t N>
constexpr LevelColumn Levels(const float (&values)[N]) {
  static_assert(N == kDifficultyLevels, "a level column has a value per difficulty level");
  LevelColumn column;
  for (std::size_t i = 0; i < N; ++i) column.value[i] = values[i];
  column.filled = true;
  return column;
}

// Not set by this type: the lock's field keeps what the previous type left there.
inline constexpr int kKeep = -1;
// The first zone takes the table's zone size or turn time.
inline constexpr float kFromTable = -1;

// What the lock's timer shows once the lock is laid out.
enum class Timer {
  kBudget,    // the story chest's time budget, in whole seconds
  kInfinite,  // "999": the timer counts up
  kSeconds,   // the countdown's seconds
  kPins,      // the pins of the lock
};

// How a chest lays out its lock: its length, its modes, its timer and its zones.
struct Rules {
  int pins = 0;  // lockLife; 0: as long as the story so far, up to the chosen size
  bool zigZag = false, endlessRun = false, timeIsCountdown = false;
  float seconds = 0;  // timeForChest at the start, when it is not the time budget
  Timer timer = Timer::kBudget;
  int minDistance = kKeep, midDistance = kKeep;
  int maxStep = 0;        // the draws of the zone steps lie in [minDistance, maxStep)
  int fixedStep = 0;      // > 0: every zone this far from the last (the first one too), no draw
  bool balanced = false;  // the steps steered to midDistance on average; the last one closes it
  bool firstStepDown = false;  // the first step goes backwards
  bool alternates = false;     // each step goes the other way from the last
  bool spareZone = false;      // one zone more than pins: the second zone on the dial
  float firstSize = kFromTable, firstSpeed = kFromTable;  // the first zone
  int rampZones = 0;  // > 0: the zones before this one narrow and speed up from the first's
                      // width and turn time to the table's, an equal step each
  int widthMin = 0, widthMax = 0;  // widthMax > 0: each later zone's width drawn from this range
};

// The time a repeat of a lost lock starts with: the time budget worked out again for the pins
// put back, or a number of seconds.
struct RepeatTime {
  bool budget = false;
  float seconds = -1;
};
inline constexpr RepeatTime kRepeatBudget{true, 0};
constexpr RepeatTime RepeatSeconds(float seconds) {
  return {false, seconds};
}

enum class Currency { kCoins, kJewels };

// Where a chest's wins are scored.
enum class Board {
  kNone,          // nowhere; the results panel keeps its board hidden
  kStory,         // leaderboard_normal_chest: a full-size win, reported as the story advances
  kByDifficulty,  // a board per difficulty level (GPGSIds::kInfinityBoards)
};

// The camera's size class follows the chosen size (the story chest: one per size).
inline constexpr int kClassBySize = -1;

struct Row {
  int type = -1;               // the Type it describes: its index in the catalogue
  const char* name = nullptr;  // on its tile in the selector
  const char* line = nullptr;  // under the tiles while it is browsed: what it does

  Rules rules;
  // Kept beside the starting time (rules.seconds), since the two differ: they agree for the
  // chests whose failure panel offers a repeat (story, 25 and 50 pins); the endless ones offer
  // none, and a repeat of the random-width chest would give it 120 seconds, not its 60.
  RepeatTime repeat;

  LevelColumn turnTime;   // seconds per full turn of the needle: speed
  LevelColumn zoneSize;   // percent of the circle: zoneSize
  LevelColumn coinRate;   // hundredths of a coin per pin picked, before growth
  float coinGrowth = -1;  // the reward's growth per pin beyond the tenth, at every level
  int sizes = 0;  // sizes the selector offers as the tables are filled (the story's grow later)

  int price = -1;
  Currency currency = Currency::kJewels;

  int models = 0;      // its chest models, one per size it can be played at
  int sizeClass = -2;  // the camera's size class, or kClassBySize
  Board board = Board::kNone;
  bool resultsLoadBoard = true;  // after a win the results load the rows of the board they show
};

// clang-format off
inline constexpr Row kCatalogue[] = {
  {
    .type = kStory,
    .name = "Story",
    .line = "Pick every pin before the clock runs out.",
    .rules = {.pins = 0, .zigZag = true, .endlessRun = false, .timeIsCountdown = true,
              .seconds = 0, .timer = Timer::kBudget, .minDistance = 20, .midDistance = 50,
              .maxStep = 80, .balanced = true, .firstStepDown = true, .alternates = true},
    .repeat = kRepeatBudget,
    .turnTime = Levels({3, 3, 2.5f, 2.35f, 2.2f, 2, 1.8f, 1.5f, 1.2f, 1}),
    .zoneSize = Levels({5, 2, 3, 2, 1, 0.5f, 0.5f, 1, 0, 0}),
    // The odd-looking rates are the tuned ones; keep them as they are.
    .coinRate = Levels({82.4899f, 93.81f, 100, 110.4599f, 124.17f, 139.0391f, 150.76f, 165.28f,
                        220.25f, 256.79f}),
    .coinGrowth = 0.01f,
    .sizes = 1,
    .price = 0, .currency = Currency::kCoins,  // owned from the start
    .models = kStorySizes, .sizeClass = kClassBySize,
    .board = Board::kStory,
  },
  {
    .type = kInfinity,
    .name = "Infinity",
    .line = "Endless pins and no clock: how far can you go?",
    .rules = {.pins = 100, .zigZag = true, .endlessRun = true, .timeIsCountdown = false,
              .seconds = 0, .timer = Timer::kInfinite, .minDistance = 15, .midDistance = kKeep,
              .maxStep = 85, .alternates = true},
    .repeat = kRepeatBudget,
    .turnTime = Levels({3, 3, 2.5f, 2.35f, 2.2f, 2, 1.8f, 1.5f, 1.2f, 1}),
    .zoneSize = Levels({5, 2, 3, 2, 1, 0.5f, 0.5f, 1, 0, 0}),
    .coinRate = Levels({31.47f, 38.5f, 40, 45.46f, 53.0399f, 60.82f, 66.09f, 71.5699f, 100.14f,
                        117.5f}),
    .coinGrowth = 0.0134f,
    .sizes = 1,
    .price = 25, .currency = Currency::kJewels,
    .models = 1, .sizeClass = 4,
    .board = Board::kByDifficulty,
  },
  {
    .type = kSprint,
    .name = "Rush",
    .line = "Endless pins in a minute, always one way round.",
    .rules = {.pins = 100, .zigZag = false, .endlessRun = true, .timeIsCountdown = true,
              .seconds = 60, .timer = Timer::kSeconds, .minDistance = kKeep,
              .midDistance = kKeep, .fixedStep = 50, .alternates = false,
              .firstSize = 20, .firstSpeed = 3.5f, .rampZones = 20},
    .repeat = kRepeatBudget,
    .turnTime = Levels({2, 1.9f, 1.75f, 1.6749f, 1.6f, 1.5f, 1.4f, 1.25f, 1.1f, 1}),
    .zoneSize = Levels({2, 2, 1, 1, 0.5f, 0.5f, 0.25f, 0.25f, 0, 0}),
    .coinRate = Levels({22.94f, 23.27f, 25, 25.37f, 26.6f, 27.26f, 28.55f, 29.98f, 32.5499f,
                        34.1399f}),
    .coinGrowth = 0.05f,
    .sizes = 1,
    .price = 50, .currency = Currency::kJewels,
    .models = 1, .sizeClass = 0,
    .board = Board::kNone,
    .resultsLoadBoard = false,
  },
  {
    .type = kRandomWidth,
    .name = "Wild",
    .line = "Endless pins in a minute, back and forth.",
    .rules = {.pins = 100, .zigZag = true, .endlessRun = true, .timeIsCountdown = true,
              .seconds = 60, .timer = Timer::kPins, .minDistance = 50, .midDistance = kKeep,
              .maxStep = 75, .alternates = true,
              .firstSize = 10, .widthMin = 10, .widthMax = 80},
    .repeat = RepeatSeconds(120),
    .turnTime = Levels({3, 3, 2.5f, 2.35f, 2.2f, 2, 1.8f, 1.5f, 1.2f, 1}),
    .zoneSize = Levels({5, 5, 5, 5, 5, 5, 5, 5, 5, 5}),
    .coinRate = Levels({29.51f, 29.51f, 33, 34.34f, 35.86f, 38.2399f, 41.1499f, 46.97f, 55.7f,
                        64.43f}),
    .coinGrowth = 0.05f,
    .sizes = 1,
    .price = 500, .currency = Currency::kJewels,
    .models = 1, .sizeClass = 0,
    .board = Board::kNone,
  },
  {
    .type = kFading,
    .name = "Ghost",
    .line = "The zone fades after every tap: remember it!",
    .rules = {.pins = 25, .zigZag = true, .endlessRun = false, .timeIsCountdown = true,
              .seconds = 60, .timer = Timer::kPins, .minDistance = 25, .midDistance = kKeep,
              .maxStep = 75, .alternates = true},
    .repeat = RepeatSeconds(60),
    .turnTime = Levels({3, 3, 2.5f, 2.35f, 2.2f, 2, 1.8f, 1.5f, 1.2f, 1}),
    .zoneSize = Levels({5, 2, 3, 2, 1, 0.5f, 0.5f, 1, 0, 0}),
    .coinRate = Levels({124.26f, 141.24f, 150, 165.16f, 185.73f, 208.3f, 225.6f, 246.85f,
                        328.75f, 383.55f}),
    .coinGrowth = 0.1f,
    .sizes = 1,
    .price = 1000, .currency = Currency::kJewels,
    .models = 1, .sizeClass = 0,
    .board = Board::kNone,
  },
  {
    .type = kTwoZones,
    .name = "Twin",
    .line = "Two zones at once: hit either one.",
    .rules = {.pins = 50, .zigZag = true, .endlessRun = false, .timeIsCountdown = true,
              .seconds = 120, .timer = Timer::kPins, .minDistance = 25, .midDistance = kKeep,
              .maxStep = 35, .alternates = false, .spareZone = true},
    .repeat = RepeatSeconds(120),
    .turnTime = Levels({3, 3, 2.5f, 2.35f, 2.2f, 2, 1.8f, 1.5f, 1.2f, 1}),
    .zoneSize = Levels({5, 2, 3, 2, 1, 0.5f, 0.5f, 1, 0, 0}),
    .coinRate = Levels({41.42f, 47.8f, 50, 55.5f, 61.91f, 69.34f, 75.2f, 82.28f, 109.58f,
                        127.85f}),
    .coinGrowth = 0.1f,
    .sizes = 1,
    .price = 10000, .currency = Currency::kJewels,
    .models = 1, .sizeClass = 0,
    .board = Board::kNone,
  },
};
// clang-format on

// The row of a chest type; `type` must name one (IsType).
constexpr const Row& Of(int type) {
  return kCatalogue[type];
}
// The row of a chest type, or null for a number that names none.
constexpr const Row* Find(int type) {
  return IsType(type) ? &kCatalogue[type] : nullptr;
}

// The chest models are numbered in catalogue order: the story chest's five sizes 0 to 4, then
// the infinity chest's 5, and the others 6 to 9.
constexpr int FirstModel(int type) {
  int first = 0;
  for (int t = 0; t < type; ++t) first += Of(t).models;
  return first;
}
inline constexpr int kModelCount = FirstModel(kTypeCount);

// The model that shows a chest of `type` at `size` (the size counts only for a chest with a
// model per size, and must be one of them).
constexpr int ModelId(int type, int size) {
  return FirstModel(type) + (Of(type).models > 1 ? size : 0);
}

// The camera's size class of a model; 0 for a number that is no model.
constexpr int SizeClassOfModel(int model) {
  for (int t = 0; t < kTypeCount; ++t) {
    const int size = model - FirstModel(t);
    if (size < 0 || size >= Of(t).models) continue;
    return Of(t).sizeClass == kClassBySize ? size : Of(t).sizeClass;
  }
  return 0;
}

// --- what the build checks ----------------------------------------------------------------

namespace check {

constexpr bool RowsInTypeOrder() {
  for (int t = 0; t < kTypeCount; ++t)
    if (kCatalogue[t].type != t) return false;
  return true;
}

constexpr bool ClassFits(const Row& row) {
  if (row.sizeClass == kClassBySize) return row.models <= kSizeClasses;
  return row.sizeClass >= 0 && row.sizeClass < kSizeClasses;
}

constexpr bool RowsWhole() {
  for (const Row& row : kCatalogue) {
    const bool texts = row.name != nullptr && row.line != nullptr;
    const bool columns =
        row.turnTime.filled && row.zoneSize.filled && row.coinRate.filled && row.coinGrowth >= 0;
    const bool repeat = row.repeat.budget || row.repeat.seconds >= 0;
    const bool sizes = row.sizes >= 1 && row.sizes <= row.models;
    const bool ramp = row.rules.rampZones == 0 ||
                      (row.rules.firstSize != kFromTable && row.rules.firstSpeed != kFromTable);
    if (!texts || !columns || !repeat || !sizes || !ramp || row.price < 0 || !ClassFits(row))
      return false;
  }
  return true;
}

}  // namespace check

static_assert(std::size(kCatalogue) == kTypeCount, "a row for every chest type, and no more");
static_assert(check::RowsInTypeOrder(), "row i describes chest type i");
static_assert(check::RowsWhole(),
              "every row has its name and line, its three level columns and coin growth, its "
              "repeat time, its sizes, its price, a size class the camera has, and a first zone "
              "for its ramp to start from");
static_assert(kTypeCount <= kBoughtSlots, "the save file keeps an owned flag for nine chests");
static_assert(Of(kStory).models == kStorySizes, "the story chest has a model per size");

}  // namespace chest
