#pragma once
// `pinpick save show FILE` and `pinpick save write FILE`: a save file as JSON and back, for
// players repairing a save and for scripts and bug reports that set up a state.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace pinpick {

// Prints the record in file as one JSON object: the 19 members in file order, chestBought as an
// array of 10 booleans. 0, or 2 with a message on err when the file is missing, unreadable or not
// a save (a FIFO or a device is never opened). The file is never changed.
int RunSaveShow(const std::string& file, std::ostream& out, std::ostream& err);

// Writes file (atomically; through a link, the file it names) from the JSON object on in, which
// must have every one of the 19 keys exactly once, each with its member's type and range, integers
// written as integers. It holds the lock of the file's folder while it writes, and writes only
// where no file is or over a save (force: over any regular file). 0 when written; 2 with every
// fault named on err when the input is not such an object, the folder is in use by a running
// game or is one that others can write (the file's, or through a link its target's), or the file
// is not one to replace (nothing is written then); 1 when the file could not be
// written.
int RunSaveWrite(const std::string& file, std::istream& in, std::ostream& err, bool force = false);

// Input text as an error line shows it: at most max_chars characters, what does not print as a
// \u0000-style escape, a byte that is not UTF-8 as \xNN.
std::string ShownInError(std::string_view text, std::size_t max_chars = 40);

}  // namespace pinpick
