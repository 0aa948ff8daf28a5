/*
 * Looks up 22 distinct identifiers in the catalogue and checks that each yields an item of the
 * right kind, with a title, and with a description exactly when it is an achievement.
 */
#include "services/games_catalogue.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "services/gpgs_ids.h"

namespace {

TEST(GamesCatalogueTest, EveryIdentifierOnceWithItsTexts) {
  // The order matters: the eleven achievements come first and the eleven leaderboards after them,
  // because the checks below tell the two apart by index 11 alone. An identifier added here moves
  // that bound or the total of 22.
  const char* const ids[] = {GPGSIds::achievement_welcome,
                             GPGSIds::achievement_ruby_rain,
                             GPGSIds::achievement_10,
                             GPGSIds::achievement_25,
                             GPGSIds::achievement_50,
                             GPGSIds::achievement_100,
                             GPGSIds::achievement_tree_level_1,
                             GPGSIds::achievement_tree_level_2,
                             GPGSIds::achievement_tree_level_3,
                             GPGSIds::achievement_tree_level_4,
                             GPGSIds::achievement_tree_level_5,
                             GPGSIds::leaderboard_normal_chest,
                             GPGSIds::leaderboard_infinity_chest__0,
                             GPGSIds::leaderboard_infinity_chest__1,
                             GPGSIds::leaderboard_infinity_chest__2,
                             GPGSIds::leaderboard_infinity_chest__3,
                             GPGSIds::leaderboard_infinity_chest__4,
                             GPGSIds::leaderboard_infinity_chest__5,
                             GPGSIds::leaderboard_infinity_chest__6,
                             GPGSIds::leaderboard_infinity_chest__7,
                             GPGSIds::leaderboard_infinity_chest__8,
                             GPGSIds::leaderboard_infinity_chest__9};
  std::set<std::string> distinct(std::begin(ids), std::end(ids));
  // A set drops duplicates, so two constants with the same value would leave 21 here.
  EXPECT_EQ(distinct.size(), 22u);
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    const auto* item = games_catalogue::Find(ids[i]);
    // Fatal, because the lines below dereference the item; the lookups after the loop rely on it
    // too.
    ASSERT_NE(item, nullptr) << ids[i];
    EXPECT_EQ(item->kind,
              i < 11 ? games_catalogue::Kind::kAchievement : games_catalogue::Kind::kLeaderboard);
    EXPECT_STRNE(item->title, "");
    // Checked both ways: index 10, the last achievement, must have a description, and index 11,
    // the first board, must have none.
    EXPECT_EQ(std::string(item->description).empty(), i >= 11) << ids[i];
  }
  // The chest-count achievements say the count they unlock at.
  for (auto [id, count] : {std::pair{GPGSIds::achievement_10, "10"},
                           {GPGSIds::achievement_25, "25"},
                           {GPGSIds::achievement_50, "50"},
                           {GPGSIds::achievement_100, "100"}})
    EXPECT_NE(std::string(games_catalogue::Find(id)->description).find(count), std::string::npos);
}

}  // namespace
