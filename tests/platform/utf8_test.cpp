// The rule for names and the way messages quote text, on the byte sequences that broke them.
#include "platform/engine/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::utf8::CheckName;

// Repeats the string whole, so a multi-byte character is never split: Times(24, "\xc3\xa9") is 48
// bytes but 24 characters. A count of zero or less gives an empty string.
std::string Times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(NameRule, KeepsWholeValidPrintableCharactersUpTo24) {
  const std::string e = "\xc3\xa9";  // é
  struct Case {
    const char* what;
    std::string text, name;
    const char* faultHas;  // "" for a name as it stands
  };
  // A faulty text still yields a name, made of what could be kept. The bytes f4 90 80 80 would
  // decode to U+110000, one past the last code point. The NUL row passes its length, as a plain
  // literal would end at the NUL.
  const Case cases[] = {
      {"a plain name", "Mara Weber", "Mara Weber", ""},
      {"24 characters of two bytes", Times(24, e), Times(24, e), ""},
      {"four-byte characters count once", Times(24, "\xf0\x9f\x97\x9d"),
       Times(24, "\xf0\x9f\x97\x9d"), ""},
      {"a 25th character is cut whole", Times(25, e), Times(24, e), "longer than 24"},
      {"a stray lead byte at the end", Times(23, e) + "\xc3", Times(23, e), "not valid UTF-8"},
      {"a lone lead byte", "\xc3", "", "not valid UTF-8"},
      {"3,000 continuation bytes", std::string(3000, '\x80'), "", "not valid UTF-8"},
      {"an overlong slash", "a\xc0\xaf", "a", "not valid UTF-8"},
      {"a surrogate", "a\xed\xa0\x80", "a", "not valid UTF-8"},
      {"past U+10FFFF", "a\xf4\x90\x80\x80", "a", "not valid UTF-8"},
      {"a newline", "Mara\nWeber", "MaraWeber", "control character"},
      {"an escape sequence", "\x1b[2Jx", "[2Jx", "control character"},
      {"a NUL", std::string("a\0b", 3), "ab", "control character"},
      {"DEL", "a\x7f", "a", "control character"},
      {"a C1 control (NEL)", "a\xc2\x85", "a", "control character"},
      {"10 KB", std::string(10240, 'x'), std::string(24, 'x'), "longer than 24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto check = CheckName(c.text);
    EXPECT_EQ(check.name, c.name);
    // An empty faultHas needs its own exact check: find("") succeeds on any string, so a wrongly
    // reported fault would pass.
    if (*c.faultHas == '\0') {
      EXPECT_EQ(check.fault, "");
    } else {
      EXPECT_NE(check.fault.find(c.faultHas), std::string::npos) << check.fault;
    }
    // What the rule keeps keeps the rule.
    EXPECT_EQ(CheckName(check.name).fault, "");
  }
}

TEST(ShownText, NothingATerminalActsOnGetsThroughWhole) {
  using engine::utf8::Shown;
  // Only ESC and BEL are escaped; the printable rest of each sequence stays as text.
  EXPECT_EQ(Shown("\x1b[2J\x1b]0;owned\x07", 100), "\\u001b[2J\\u001b]0;owned\\u0007");
  EXPECT_EQ(Shown(std::string("a\0b", 3), 100), "a\\u0000b");
  // The literal is split because a hex escape takes every hex digit that follows: "\x9b2J" would
  // read as \x9b2.
  EXPECT_EQ(Shown("\xc2\x9b"
                  "2J",
                  100),
            "\\u009b2J");  // the one-byte CSI of C1
  EXPECT_EQ(Shown("caf\xc3\xa9 \xc3", 100), "caf\xc3\xa9 \\xc3");
  // The limit counts the text kept, not the three dots added after it.
  EXPECT_EQ(Shown("abcdef", 3), "abc...");
  // With the third argument true, backslashes are escaped as well as quotes, so \" in the input
  // becomes \\\".
  EXPECT_EQ(Shown("say \"hi\\\"", 100, true), "say \\\"hi\\\\\\\"");
}

}  // namespace
