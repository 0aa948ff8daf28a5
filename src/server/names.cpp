/*
 * Checks a display name and derives the key under which names differing only in case are equal.
 * CheckDisplayName trims, applies the engine's rule, and only then folds, so a refused name leaves
 * with a fault and no name or key. FoldCase decodes one character at a time, maps it through a
 * fixed locale and encodes it again with Append.
 */
#include "server/names.h"

#include <locale.h>
#include <wctype.h>

#include "platform/engine/utf8.h"

namespace server {
namespace {

// glibc's C.UTF-8 locale carries Unicode's case mappings whatever locale the process runs in.
locale_t Utf8Locale() {
  // Made once, on first use, and kept for the life of the process. A failed newlocale gives 0, and
  // FoldCase then leaves the case as it is.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

// Encodes one code point as UTF-8: U+03C3 takes the two-byte branch and gives 0xcf 0x83.
void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

}  // namespace

std::string FoldCase(std::string_view name) {
  const locale_t locale = Utf8Locale();
  std::string key;
  key.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const engine::utf8::Char c = engine::utf8::At(name, i);
    if (c.bytes == 0) {  // not expected; keep the byte so that distinct texts stay distinct
      key += name[i++];
      continue;
    }
    char32_t cp = c.codePoint;
    if (locale != static_cast<locale_t>(0)) {
      const wint_t upper = towupper_l(static_cast<wint_t>(cp), locale);
      const wint_t lower = towlower_l(upper, locale);
      // A mapping never leaves Unicode's range or lands on a surrogate; guard anyway.
      if (lower <= 0x10ffff && (lower < 0xd800 || lower > 0xdfff))
        cp = static_cast<char32_t>(lower);
    }
    Append(key, cp);
    // Steps by the bytes read, since the folded character may take a different number.
    i += c.bytes;
  }
  return key;
}

CheckedName CheckDisplayName(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  const std::string_view trimmed = text.substr(begin, end - begin);
  CheckedName checked;
  if (trimmed.empty()) {
    checked.fault = "the name is empty";
    return checked;
  }
  // The rule sees the trimmed text, so outer spaces do not count towards its length limit.
  if (auto rule = engine::utf8::CheckName(trimmed); !rule.fault.empty()) {
    checked.fault = "the name " + rule.fault;
    return checked;
  }
  checked.name = std::string(trimmed);
  checked.key = FoldCase(checked.name);
  return checked;
}

}  // namespace server
