// How the notice card breaks a notice into its lines.

#include "screens/notice_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
