#pragma once
// Text from outside the game, as the game takes it in and as it shows it: the one rule for a
// player's name, and the one way a message quotes text that may not print.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::utf8 {

// One character of a text: its code point and its length in bytes; 0 bytes when what stands at
// the position is no valid UTF-8 sequence (a stray byte, an overlong form, a surrogate).
struct Char {
  char32_t codePoint = 0;
  std::size_t bytes = 0;
};
Char At(std::string_view text, std::size_t at);

// U+0000 to U+001F, U+007F and U+0080 to U+009F.
bool IsControl(char32_t codePoint);

// The longest name a player may have, in characters: what the sign-in field holds.
inline constexpr std::size_t kMaxNameChars = 24;

struct NameCheck {
  // The text as the rule keeps it: its valid characters other than control characters, in
  // order, cut after max_chars of them (always at a whole character).
  std::string name;
  // Empty when the text is a name as it stands; else the first rule it breaks, in words ("is
  // not valid UTF-8", "holds a control character", "is longer than 24 characters").
  std::string fault;
};
// The rule for every name, wherever it comes from: valid UTF-8, no control characters, at most
// max_chars characters.
NameCheck CheckName(std::string_view text, std::size_t max_chars = kMaxNameChars);

// Text as a message (an error line, the log, a notice) shows it: at most max_chars characters
// and "..." after them; every character that does not print (controls, a byte-order mark,
// zero-width and direction marks) as a \u0000-style escape, a byte that is not UTF-8 as \xNN;
// with escape_quotes, " and \ behind a backslash. An escape sequence for a terminal never gets
// through whole.
std::string Shown(std::string_view text, std::size_t max_chars, bool escape_quotes = false);

}  // namespace engine::utf8
