#pragma once
// The fixed design tables: lock attributes per chest type and difficulty (filled from the chest
// catalogue's level columns), extra turns, story sizes, and the jewel tree's costs, stages,
// yields and waits.

#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "progression/chest_catalogue.h"

class LevelArrays : public engine::Component {
 public:
  std::string_view TypeName() const override { return "LevelArrays"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  // [chest type 0-5][difficulty 0-9][attribute 0-3], row-major: 6 x 10 x 4.
  std::vector<float> chestAttributes;
  std::vector<std::int32_t> xtraRounds;
  std::vector<std::int32_t> chestLevel;
  std::vector<std::int32_t> chest0Locks;
  std::vector<std::int32_t> treeNextStageCost;
  std::vector<std::int32_t> treeStageLevel;
  std::vector<std::int32_t> treeStageJewels;
  std::vector<std::int32_t> treeMinutesToWait;

  static constexpr int kChestTypes = chest::kTypeCount;
  static constexpr int kDifficulties = chest::kDifficultyLevels;
  static constexpr int kAttributes = 4;
  // The tree grows from level 0 (no tree) to this one; the tree tables have a row per level.
  static constexpr int kTopTreeLevel = 100;
  // Its stages, 0 (no tree) to 5: each has its tree model and its wait between harvests.
  static constexpr int kTreeStages = 6;
  float Attribute(int chest_type, int difficulty, int attribute) const {
    return chestAttributes[static_cast<std::size_t>(
        (chest_type * kDifficulties + difficulty) * kAttributes + attribute)];
  }

  void Awake() override;
  void SetLevelArrays();
};
