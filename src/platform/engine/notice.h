#pragma once
// Notices for the player: what went wrong with the player's files (a save that cannot be read or
// written, a folder taken over by another copy of the game), said in a few words. They wait here
// until the player dismisses them, across scene loads; the scenes show the oldest one. Each is
// also written to the debug log.

#include <cstddef>
#include <string>

namespace engine {

class Notices {
 public:
  // Adds a notice (and logs it). The same text while it is still waiting is not added twice.
  static void Raise(const std::string& text);
  // The oldest notice not yet dismissed; null when there is none.
  static const std::string* Current();
  // Dismisses the oldest notice.
  static void DismissCurrent();
  static std::size_t Count();
  static void Clear();
};

}  // namespace engine
