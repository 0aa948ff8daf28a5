#pragma once
// Display names as the server takes them: the game's one rule for names, and a key that makes two
// names that differ only in case the same.

#include <optional>
#include <string>
#include <string_view>

namespace server {

struct CheckedName {
  std::string name;   // trimmed of surrounding spaces; empty when refused
  std::string key;    // the name case-folded: unique among players
  std::string fault;  // empty when the name is fine, else why not, in words
};

// Trims surrounding spaces, then applies the game's names rule (valid UTF-8, no control
// characters, 1 to 24 characters).
CheckedName CheckDisplayName(std::string_view text);

// The name with every character case-folded (Unicode simple case mappings: upper, then lower, so
// that 'ς', 'σ' and 'Σ' fold alike). Expects valid UTF-8.
std::string FoldCase(std::string_view name);

}  // namespace server
