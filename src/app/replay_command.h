#pragma once
// `pinpick replay FILE`: a run record played again headless, its result as one JSON line.

#include <iosfwd>
#include <string>

namespace scenes {
struct ReplayResult;
}

namespace pinpick {

// Replays the record in `file` (- reads standard input) and prints one JSON line: how the lock
// ended, the pins picked, the hearts lost, the score and board its win reported (null when it
// reported none), whether autoWin played it, its frames and the digest of the lock's state at
// every pin. 0 when it replayed to its end; 2 with the reason on err when it is refused (no
// record, a damaged one, another format version or build); 1 when it diverged (an input the
// lock could not take at its frame: the line says where, with outcome "diverged").
int RunReplay(const std::string& file, std::ostream& out, std::ostream& err);

// The JSON line of a result.
std::string ReplayJson(const scenes::ReplayResult& result);

}  // namespace pinpick
