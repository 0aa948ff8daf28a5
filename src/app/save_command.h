#pragma once
// `pinpick save show FILE` and `pinpick save write FILE`: a save file as JSON and back, for
// players repairing a save and for scripts and bug reports that set up a state.

#include <iosfwd>
#include <string>

namespace pinpick {

// Prints the record in file as one JSON object: the 19 members in file order, chestBought as an
// array of 10 booleans. 0, or 2 with a message on err when the file is missing, unreadable or not
// a save. The file is never changed.
int RunSaveShow(const std::string& file, std::ostream& out, std::ostream& err);

// Writes file (atomically) from the JSON object on in, which must have every one of the 19 keys
// exactly once, each with its member's type and range. 0 when written; 2 with every fault named
// on err when the input is not such an object (nothing is written then); 1 when the file could
// not be written.
int RunSaveWrite(const std::string& file, std::istream& in, std::ostream& err);

}  // namespace pinpick
