/*
 * Checks the tables of a LevelArrays component against literal copies of the expected numbers, so
 * a change on either side alone makes a test fail. Each test works on a new component in its own
 * scene. Where table contents matter, Awake must run first to size part of the tables, then
 * SetLevelArrays to write the values; the tests then read the vectors directly or through
 * Attribute. Other tests cover what a second fill does to the storage and which field names the
 * component reports to a visitor.
 */
#include "progression/level_arrays.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/scene.h"

namespace {

// The design tables as the designers wrote them: rows by difficulty level 0-9, columns by chest
// type 0-5.
const float kTurnTime[10][6] = {
    {3, 3, 2, 3, 3, 3},
    {3, 3, 1.9f, 3, 3, 3},
    {2.5f, 2.5f, 1.75f, 2.5f, 2.5f, 2.5f},
    {2.35f, 2.35f, 1.6749f, 2.35f, 2.35f, 2.35f},
    {2.2f, 2.2f, 1.6f, 2.2f, 2.2f, 2.2f},
    {2, 2, 1.5f, 2, 2, 2},
    {1.8f, 1.8f, 1.4f, 1.8f, 1.8f, 1.8f},
    {1.5f, 1.5f, 1.25f, 1.5f, 1.5f, 1.5f},
    {1.2f, 1.2f, 1.1f, 1.2f, 1.2f, 1.2f},
    {1, 1, 1, 1, 1, 1},
};
// The values are not a steady slope: columns 0, 1, 4 and 5 rise from 2 to 3 between levels 1 and 2
// and from 0.5 back to 1 at level 7, while column 3 stays at 5 throughout. The comparison is
// exact, so smoothing a row here breaks the test.
const float kZoneSize[10][6] = {
    {5, 5, 2, 5, 5, 5},
    {2, 2, 2, 5, 2, 2},
    {3, 3, 1, 5, 3, 3},
    {2, 2, 1, 5, 2, 2},
    {1, 1, 0.5f, 5, 1, 1},
    {0.5f, 0.5f, 0.5f, 5, 0.5f, 0.5f},
    {0.5f, 0.5f, 0.25f, 5, 0.5f, 0.5f},
    {1, 1, 0.25f, 5, 1, 1},
    {0, 0, 0, 5, 0, 0},
    {0, 0, 0, 5, 0, 0},
};
// Literals such as 82.4899f must keep all their digits: 82.49f is a different float and would fail
// the exact comparison.
const float kCoinRate[10][6] = {
    {82.4899f, 31.47f, 22.94f, 29.51f, 124.26f, 41.42f},
    {93.81f, 38.5f, 23.27f, 29.51f, 141.24f, 47.8f},
    {100, 40, 25, 33, 150, 50},
    {110.4599f, 45.46f, 25.37f, 34.34f, 165.16f, 55.5f},
    {124.17f, 53.0399f, 26.6f, 35.86f, 185.73f, 61.91f},
    {139.0391f, 60.82f, 27.26f, 38.2399f, 208.3f, 69.34f},
    {150.76f, 66.09f, 28.55f, 41.1499f, 225.6f, 75.2f},
    {165.28f, 71.5699f, 29.98f, 46.97f, 246.85f, 82.28f},
    {220.25f, 100.14f, 32.5499f, 55.7f, 328.75f, 109.58f},
    {256.79f, 117.5f, 34.1399f, 64.43f, 383.55f, 127.85f},
};
// Indexed by chest type alone; the same number is expected at all ten levels of that type.
const float kCoinGrowth[6] = {0.01f, 0.0134f, 0.05f, 0.05f, 0.1f, 0.1f};

// Indexed by tree level, 0 to 100, ten to a row, so the entry for level 25 is the sixth in the
// third row. Costs do not only rise: level 24 costs 112 and level 25, where stage 3 begins, drops
// to 92.
const std::vector<std::int32_t> kTreeNextStageCost = {
    10,   30,   35,   40,   45,   50,   55,   60,   65,   70,    //
    72,   74,   77,   79,   81,   83,   85,   88,   90,   92,    //
    94,   97,   99,   101,  112,  92,   95,   99,   102,  105,   //
    109,  112,  115,  119,  122,  125,  129,  132,  135,  139,   //
    142,  145,  149,  152,  155,  159,  162,  165,  169,  172,   //
    175,  244,  313,  381,  450,  519,  588,  656,  725,  794,   //
    863,  931,  1000, 1069, 1138, 1206, 1275, 1344, 1413, 1481,  //
    1550, 1619, 1688, 1756, 1825, 1850, 1877, 1904, 1931, 1958,  //
    1985, 2013, 2040, 2067, 2094, 2121, 2148, 2175, 2202, 2229,  //
    2256, 2283, 2310, 2338, 2365, 2392, 2419, 2446, 2473, 2500,  //
    20000};
// Indexed by tree level like the costs. The large jumps fall where a new stage begins: 6 to 25 at
// level 9, 45 to 100 at level 25, 150 to 400 at level 50 and 500 to 800 at level 75.
const std::vector<std::int32_t> kTreeStageJewels = {
    0,    1,    2,    3,    3,    4,    4,    5,    6,    25,    //
    26,   27,   28,   29,   30,   31,   32,   33,   34,   35,    //
    36,   37,   38,   40,   45,   100,  102,  104,  106,  108,   //
    110,  112,  114,  116,  118,  120,  122,  125,  127,  128,   //
    130,  131,  132,  133,  134,  135,  136,  138,  140,  150,   //
    400,  404,  408,  412,  416,  420,  425,  429,  433,  438,   //
    442,  446,  450,  454,  459,  462,  466,  470,  475,  479,   //
    483,  488,  492,  496,  500,  800,  828,  856,  884,  912,   //
    940,  968,  996,  1024, 1052, 1080, 1108, 1136, 1164, 1192,  //
    1220, 1248, 1276, 1304, 1332, 1360, 1388, 1416, 1444, 1472,  //
    1500};

class LevelArraysTest : public ::testing::Test {
 protected:
  // Must stay declared before the pointer below, whose initializer already uses the scene; members
  // are initialized in declaration order.
  engine::Scene scene{1};
  LevelArrays* la = scene.CreateObject("LevelArrays")->AddComponent<LevelArrays>();
};

TEST_F(LevelArraysTest, CreationAllocatesTheTreeTablesAndTheStoryCapsZeroed) {
  la->Awake();
  // Comparing with a whole vector checks length and zeros together; 101 entries cover levels 0 to
  // 100 inclusive.
  EXPECT_EQ(la->treeNextStageCost, std::vector<std::int32_t>(101, 0));
  EXPECT_EQ(la->treeStageLevel, std::vector<std::int32_t>(101, 0));
  EXPECT_EQ(la->treeStageJewels, std::vector<std::int32_t>(101, 0));
  EXPECT_EQ(la->treeMinutesToWait, std::vector<std::int32_t>(6, 0));
  EXPECT_EQ(la->chest0Locks, std::vector<std::int32_t>(5, 0));
  // The rest only exists once filled.
  EXPECT_TRUE(la->chestAttributes.empty());
  EXPECT_TRUE(la->xtraRounds.empty());
  EXPECT_TRUE(la->chestLevel.empty());
}

// The table is flat: 6 types * 10 levels * 4 attributes = 240 floats, with a stride of 40 per type
// and 4 per level. Attribute takes the type first, whereas the design tables above are indexed by
// level first.
TEST_F(LevelArraysTest, EveryChestAttributeCellHoldsTheDesignedValue) {
  la->Awake();
  la->SetLevelArrays();
  // Fatal on purpose: with a wrong size, the reads below could run past the end of the vector.
  ASSERT_EQ(la->chestAttributes.size(), 240u);
  for (int type = 0; type < 6; ++type) {
    for (int level = 0; level < 10; ++level) {
      SCOPED_TRACE("type " + std::to_string(type) + " level " + std::to_string(level));
      // Exact: the values are the same 32-bit floats, not approximations of them.
      EXPECT_EQ(la->Attribute(type, level, 0), kTurnTime[level][type]);
      EXPECT_EQ(la->Attribute(type, level, 1), kZoneSize[level][type]);
      EXPECT_EQ(la->Attribute(type, level, 2), kCoinRate[level][type]);
      EXPECT_EQ(la->Attribute(type, level, 3), kCoinGrowth[type]);
    }
  }
  // Row-major [type][level][attribute]: the flat index of type 2, level 3, attribute 0 is 92.
  EXPECT_EQ(la->chestAttributes[92], 1.6749f);
}

TEST_F(LevelArraysTest, SmallTablesHoldTheDesignedValues) {
  la->Awake();
  la->SetLevelArrays();
  EXPECT_EQ(la->xtraRounds, (std::vector<std::int32_t>{5, 5, 4, 3, 3, 3, 2, 2, 1, 1}));
  EXPECT_EQ(la->chestLevel, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(la->chest0Locks, (std::vector<std::int32_t>{10, 25, 50, 100, 10000}));
  // Indexed by stage, not by level, hence six entries for stages 0 to 5.
  EXPECT_EQ(la->treeMinutesToWait, (std::vector<std::int32_t>{0, 5, 60, 180, 700, 1400}));
}

TEST_F(LevelArraysTest, TreeTablesHoldTheDesignedValues) {
  la->Awake();
  la->SetLevelArrays();
  EXPECT_EQ(la->treeNextStageCost, kTreeNextStageCost);
  EXPECT_EQ(la->treeStageJewels, kTreeStageJewels);

  // Stage boundaries: 1 from level 1, 2 from 9, 3 from 25, 4 from 50, 5 from 75 to the top.
  ASSERT_EQ(la->treeStageLevel.size(), 101u);
  struct Case {
    int level;
    int stage;
  };
  // Takes the last level of one stage and the first of the next, such as 8 and 9, so a boundary
  // shifted by one level is caught.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{8, 1}, Case{9, 2}, Case{24, 2}, Case{25, 3},
                 Case{49, 3}, Case{50, 4}, Case{74, 4}, Case{75, 5}, Case{100, 5}}) {
    EXPECT_EQ(la->treeStageLevel[static_cast<std::size_t>(c.level)], c.stage)
        << "level " << c.level;
  }
  // Closes the gaps between the sampled levels. A stage that never falls and has the value 2 at
  // both 9 and 24 must be 2 at every level between them.
  for (std::size_t level = 1; level < 101; ++level) {
    int step = la->treeStageLevel[level] - la->treeStageLevel[level - 1];
    EXPECT_TRUE(step == 0 || step == 1) << "level " << level;
  }
}

TEST_F(LevelArraysTest, RefillKeepsTheCreatedTablesAndReplacesTheOthers) {
  la->Awake();
  // Buffer addresses taken after Awake and before the first fill, so the checks below cover both
  // fills: these five tables must be written in place, never reallocated. The order here fixes the
  // indices 0 to 4 used below.
  const std::int32_t* created[] = {la->chest0Locks.data(), la->treeNextStageCost.data(),
                                   la->treeStageLevel.data(), la->treeStageJewels.data(),
                                   la->treeMinutesToWait.data()};
  la->SetLevelArrays();
  la->chestLevel[0] = 4;  // as the story size unlock raises it
  // Kept only to compare addresses. The second fill replaces this buffer, so the pointer must not
  // be dereferenced afterwards.
  const std::int32_t* old_sizes = la->chestLevel.data();
  const float* old_attributes = la->chestAttributes.data();

  la->SetLevelArrays();
  EXPECT_EQ(la->chest0Locks.data(), created[0]);
  EXPECT_EQ(la->treeNextStageCost.data(), created[1]);
  EXPECT_EQ(la->treeStageLevel.data(), created[2]);
  EXPECT_EQ(la->treeStageJewels.data(), created[3]);
  EXPECT_EQ(la->treeMinutesToWait.data(), created[4]);
  EXPECT_NE(la->chestLevel.data(), old_sizes);
  EXPECT_NE(la->chestAttributes.data(), old_attributes);
  // A refill discards the raised 4 and puts back 1, so a level raised in this table does not
  // survive SetLevelArrays.
  EXPECT_EQ(la->chestLevel[0], 1);
  // Filling twice must give the same 101 entries, not append to them.
  EXPECT_EQ(la->treeNextStageCost, kTreeNextStageCost);
}

// Records the field names a component lists, in order.
class NameRecorder : public engine::FieldVisitor {
 public:
  // Owns copies, because a string_view does not keep the characters it refers to alive.
  std::vector<std::string> names;
  // The overloads differ only in the value type, and each ignores the value. All append to the one
  // list, so its order is the order of the visitor calls, whatever the types.
  void Visit(std::string_view n, int) override { names.emplace_back(n); }
  void Visit(std::string_view n, float) override { names.emplace_back(n); }
  void Visit(std::string_view n, bool) override { names.emplace_back(n); }
  void Visit(std::string_view n, std::uint64_t) override { names.emplace_back(n); }
  void Visit(std::string_view n, const std::string&) override { names.emplace_back(n); }
  void Visit(std::string_view n, const std::vector<int>&) override { names.emplace_back(n); }
  void Visit(std::string_view n, const std::vector<float>&) override { names.emplace_back(n); }
  void Visit(std::string_view n, const std::vector<bool>&) override { names.emplace_back(n); }
  void Visit(std::string_view n, const engine::GameObject*) override { names.emplace_back(n); }
  void Visit(std::string_view n, const std::vector<engine::GameObject*>&) override {
    names.emplace_back(n);
  }
  void Visit(std::string_view n, const engine::Text*) override { names.emplace_back(n); }
  void Visit(std::string_view n, const engine::Slider*) override { names.emplace_back(n); }
  void Visit(std::string_view n, const engine::Transform*) override { names.emplace_back(n); }
  void Visit(std::string_view n, const engine::Component*) override { names.emplace_back(n); }
  void Visit(std::string_view n, const std::vector<const engine::Text*>&) override {
    names.emplace_back(n);
  }
  void Visit(std::string_view n, const std::vector<const engine::Component*>&) override {
    names.emplace_back(n);
  }
};

// Awake is not called here: the names must be listed even while the tables are unfilled. Renaming,
// reordering, adding or dropping a listed field fails the comparison.
TEST_F(LevelArraysTest, ListsItsTablesByNameInDeclarationOrder) {
  NameRecorder recorder;
  la->VisitFields(recorder);
  EXPECT_EQ(recorder.names,
            (std::vector<std::string>{"chestAttributes", "xtraRounds", "chestLevel", "chest0Locks",
                                      "treeNextStageCost", "treeStageLevel", "treeStageJewels",
                                      "treeMinutesToWait"}));
}

}  // namespace
