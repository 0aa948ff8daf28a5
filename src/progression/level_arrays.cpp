/*
 * Builds the number tables that the lock, reward and tree code look up by index. Awake gives the
 * tree tables and the story sizes their length in zeros, and SetLevelArrays then writes the real
 * values, copying the chest figures out of the catalogue. Lookups such as Attribute do no range
 * check, so SetLevelArrays has to run before them.
 */
#include "progression/level_arrays.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "progression/chest_catalogue.h"

namespace {

// Writes into the table's own elements, so that it stays the same buffer.
void Fill(std::vector<std::int32_t>& table, std::initializer_list<std::int32_t> values) {
  // The resize is needed only when the lengths differ; without it a longer list would be copied
  // past the end of the table.
  if (table.size() != values.size()) table.resize(values.size());
  std::copy(values.begin(), values.end(), table.begin());
}

}  // namespace

void LevelArrays::Awake() {
  treeNextStageCost.assign(kTopTreeLevel + 1, 0);
  treeStageLevel.assign(kTopTreeLevel + 1, 0);
  treeStageJewels.assign(kTopTreeLevel + 1, 0);
  treeMinutesToWait.assign(kTreeStages, 0);
  chest0Locks.assign(chest::kStorySizes, 0);
}

void LevelArrays::SetLevelArrays() {
  // Pin caps of the five story sizes. They must rise, because StorySizeUnlock tests them from the
  // largest down: 50 pins reached opens 4 sizes, 25 opens 3.
  Fill(chest0Locks, {10, 25, 50, 100, 10000});

  // Indexed by difficulty. A budget-timed lock adds a turn per ten pins: difficulty 4 with 25 pins
  // gets 3 + 2 = 5.
  xtraRounds = std::vector<std::int32_t>{5, 5, 4, 3, 3, 3, 2, 2, 1, 1};
  // Entry 0 grows with the story at start; the other chests offer one size.
  chestLevel = std::vector<std::int32_t>(kChestTypes);
  for (int type = 0; type < kChestTypes; ++type)
    chestLevel[static_cast<std::size_t>(type)] = chest::Of(type).sizes;

  std::vector<float> attributes(
      static_cast<std::size_t>(kChestTypes * kDifficulties * kAttributes));
  for (int type = 0; type < kChestTypes; ++type) {
    const chest::Row& row = chest::Of(type);
    for (int level = 0; level < kDifficulties; ++level) {
      // Same formula as Attribute: type 2 at level 3 starts at cell (2 * 10 + 3) * 4 = 92.
      auto cell = static_cast<std::size_t>((type * kDifficulties + level) * kAttributes);
      attributes[cell + 0] = row.turnTime[level];
      attributes[cell + 1] = row.zoneSize[level];
      attributes[cell + 2] = row.coinRate[level];
      // One growth value serves all difficulties of a chest. GetCoins multiplies it by pins - 10,
      // so it has no effect at exactly 10 pins.
      attributes[cell + 3] = row.coinGrowth;
    }
  }
  chestAttributes = std::move(attributes);

  // Indexed by stage, not by tree level: level 9 is stage 2 and waits 60 minutes.
  Fill(treeMinutesToWait, {0, 5, 60, 180, 700, 1400});

  Fill(treeNextStageCost, {10,   30,   35,   40,   45,   50,   55,   60,   65,   70,    // 0-9
                           72,   74,   77,   79,   81,   83,   85,   88,   90,   92,    // 10-19
                           94,   97,   99,   101,  112,  92,   95,   99,   102,  105,   // 20-29
                           109,  112,  115,  119,  122,  125,  129,  132,  135,  139,   // 30-39
                           142,  145,  149,  152,  155,  159,  162,  165,  169,  172,   // 40-49
                           175,  244,  313,  381,  450,  519,  588,  656,  725,  794,   // 50-59
                           863,  931,  1000, 1069, 1138, 1206, 1275, 1344, 1413, 1481,  // 60-69
                           1550, 1619, 1688, 1756, 1825, 1850, 1877, 1904, 1931, 1958,  // 70-79
                           1985, 2013, 2040, 2067, 2094, 2121, 2148, 2175, 2202, 2229,  // 80-89
                           2256, 2283, 2310, 2338, 2365, 2392, 2419, 2446, 2473, 2500,  // 90-99
                           20000});  // 100: the top level, never charged

  // Growth stage of each tree level: the number of stage starts (levels 1, 9, 25, 50, 75) it has
  // reached.
  constexpr std::size_t kStageStarts[] = {1, 9, 25, 50, 75};
  if (treeStageLevel.size() != kTopTreeLevel + 1) treeStageLevel.resize(kTopTreeLevel + 1);
  for (std::size_t level = 0; level < treeStageLevel.size(); ++level) {
    std::int32_t stage = 0;
    // Level 30 has passed 1, 9 and 25, giving stage 3; level 0 has passed none and stays at 0.
    for (std::size_t start : kStageStarts) stage += level >= start ? 1 : 0;
    treeStageLevel[level] = stage;
  }

  // Indexed by tree level. The yield jumps where a later stage starts, as from 45 at level 24 to
  // 100 at level 25.
  Fill(treeStageJewels, {0,    1,    2,    3,    3,    4,    4,    5,    6,    25,    // 0-9
                         26,   27,   28,   29,   30,   31,   32,   33,   34,   35,    // 10-19
                         36,   37,   38,   40,   45,   100,  102,  104,  106,  108,   // 20-29
                         110,  112,  114,  116,  118,  120,  122,  125,  127,  128,   // 30-39
                         130,  131,  132,  133,  134,  135,  136,  138,  140,  150,   // 40-49
                         400,  404,  408,  412,  416,  420,  425,  429,  433,  438,   // 50-59
                         442,  446,  450,  454,  459,  462,  466,  470,  475,  479,   // 60-69
                         483,  488,  492,  496,  500,  800,  828,  856,  884,  912,   // 70-79
                         940,  968,  996,  1024, 1052, 1080, 1108, 1136, 1164, 1192,  // 80-89
                         1220, 1248, 1276, 1304, 1332, 1360, 1388, 1416, 1444, 1472,  // 90-99
                         1500});
}

void LevelArrays::VisitFields(engine::FieldVisitor& v) const {
  v("chestAttributes", chestAttributes)("xtraRounds", xtraRounds)("chestLevel", chestLevel)(
      "chest0Locks", chest0Locks)("treeNextStageCost", treeNextStageCost)(
      "treeStageLevel", treeStageLevel)("treeStageJewels", treeStageJewels)("treeMinutesToWait",
                                                                            treeMinutesToWait);
}
