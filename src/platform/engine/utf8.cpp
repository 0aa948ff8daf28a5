/*
 * Decodes UTF-8 one character at a time and builds two filters on that step: one keeps a name's
 * acceptable characters and notes the first rule broken, the other rewrites text for display. Both
 * move a byte index on by the decoded length, or by one byte where decoding fails, so bad input
 * cannot stall them.
 */
#include "platform/engine/utf8.h"

#include <cstdio>

namespace engine::utf8 {

Char At(std::string_view text, std::size_t at) {
  if (at >= text.size()) return {};
  auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return {b, 1};
  // The sequence's length from its lead byte, then that many continuation bytes.
  const std::size_t n = b >= 0xf0 && b < 0xf5 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 && b < 0xe0 ? 2 : 0;
  // A sequence cut off by the end of the text fails here, before the loop reads past it.
  if (n == 0 || at + n > text.size()) return {};
  char32_t cp = n == 4 ? b & 0x07 : n == 3 ? b & 0x0f : b & 0x1f;
  for (std::size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(text[at + k]);
    if ((c & 0xc0) != 0x80) return {};
    // Each continuation byte adds six low bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29 =
    // 0xE9.
    cp = cp << 6 | (c & 0x3f);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
      (cp >= 0xd800 && cp <= 0xdfff))
    return {};
  return {cp, n};
}

bool IsControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7f && cp < 0xa0);
}

NameCheck CheckName(std::string_view text, std::size_t max_chars) {
  NameCheck check;
  auto broke = [&](const std::string& rule) {
    if (check.fault.empty()) check.fault = rule;
  };
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Char c = At(text, i);
    if (c.bytes == 0) {
      broke("is not valid UTF-8");
      ++i;
      continue;
    }
    // Tested before the length, so control characters never use up max_chars.
    if (IsControl(c.codePoint)) {
      broke("holds a control character");
    } else if (chars == max_chars) {
      broke("is longer than " + std::to_string(max_chars) + " characters");
      break;
    } else {
      check.name.append(text.substr(i, c.bytes));
      ++chars;
    }
    i += c.bytes;
  }
  return check;
}

std::string Shown(std::string_view text, std::size_t max_chars, bool escape_quotes) {
  std::string out;
  std::size_t chars = 0;
  auto escape = [&](const char* format, unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, format, value);
    out += buf;
  };
  for (std::size_t i = 0; i < text.size(); ++chars) {
    // Reached only while text remains, so exactly max_chars characters get no dots. An escape
    // counts as one, however long it prints.
    if (chars == max_chars) return out + "...";
    const Char c = At(text, i);
    if (c.bytes == 0) {
      escape("\\x%02x", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    const char32_t cp = c.codePoint;
    const bool invisible = IsControl(cp) || cp == 0xad || cp == 0xfeff ||
                           (cp >= 0x200b && cp <= 0x200f) || (cp >= 0x2028 && cp <= 0x202e) ||
                           (cp >= 0x2060 && cp <= 0x2064);
    if (invisible) {
      // Four digits suffice: the highest code point escaped here is U+FEFF.
      escape("\\u%04x", static_cast<unsigned>(cp));
    } else {
      if (escape_quotes && (cp == '"' || cp == '\\')) out += '\\';
      out.append(text.substr(i, c.bytes));
    }
    i += c.bytes;
  }
  return out;
}

}  // namespace engine::utf8
