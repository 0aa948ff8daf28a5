// How the notice card breaks a notice into its lines, and what a tap on it does during a lock.

#include "screens/notice_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/input.h"
#include "platform/engine/notice.h"
#include "platform/engine/object.h"
#include "support/harness.h"

namespace {

TEST(NoticeBoxTest, WrapsAtSpacesCutsLongPathsAndSaysWhenItCutsShort) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string text;
    std::size_t width, max_lines;
    Lines lines;
  };
  const Case cases[] = {
      {"", 10, 3, {}},
      {"short", 10, 3, {"short"}},
      {"one two three four", 9, 3, {"one two", "three", "four"}},
      // A path longer than a line fills lines of its own, then the text goes on.
      {"at /a/very/long/path ok", 8, 5, {"at", "/a/very/", "long/pat", "h ok"}},
      {"aaa bbb ccc ddd eee", 7, 2, {"aaa bbb", "ccc..."}},
      {"aaaaaaaaaaaaaaaaaaaa", 5, 2, {"aaaaa", "aa..."}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoticeBox::Wrap(c.text, c.width, c.max_lines), c.lines) << c.text;
    for (const auto& line : NoticeBox::Wrap(c.text, c.width, c.max_lines))
      EXPECT_LE(line.size(), c.width) << c.text;
  }
}

// The dial counts any press of the pointer: the press that taps the notice card away must not
// be one of them, while a press anywhere else on the dial still is.
TEST(NoticeBoxTest, TappingTheCardAwayDuringALockIsNoTapOnTheDial) {
  pinpick::test::Harness h;
  h.Frames(2);
  ASSERT_TRUE(h.Click("GoToChest"));
  h.Frames(60);
  ASSERT_TRUE(h.Click("startChestButton"));
  GameManager* gm = h.gm();
  ASSERT_TRUE(gm->playing());
  engine::Notices::Raise("Something to say.");
  h.Frames(1);
  ASSERT_TRUE(h.Find("notice")->activeInHierarchy());
  auto taps = [&] { return gm->stat_klickedPins + gm->stat_lostHearts; };
  const int before = taps();
  ASSERT_TRUE(h.Click("notice"));
  EXPECT_EQ(engine::Notices::Count(), 0u);
  EXPECT_FALSE(h.Find("notice")->activeInHierarchy());
  EXPECT_EQ(taps(), before) << "the tap on the card was judged on the dial";
  EXPECT_EQ(gm->life, 5);

  const engine::Vec3 dial = h.Find("dial")->transform.position();
  engine::Input::FeedPress({dial.x, dial.y});
  h.Frames(1);
  engine::Input::FeedRelease({dial.x, dial.y});
  h.Frames(1);
  EXPECT_EQ(taps(), before + 1) << "a press on the dial counts";
}

}  // namespace
