#pragma once
// The seam between the server and the game's rules: a run record's bytes in, what its replay came
// to out. The server never takes a score from a client; it takes the one its replay computes.

#include <cstdint>
#include <span>
#include <string>

namespace server {

struct Verdict {
  enum class Kind {
    kReplayed,  // replayed to its end: see outcome
    kRefused,   // could not be replayed: see reason
  };
  Kind kind = Kind::kRefused;
  // kRefused: "build" (another build of the rules), "bad-record" (no record of this version),
  // "diverged" (an input the lock could not take, or the record ended before the lock did),
  // "too-long" (the replay ran past the server's time for one); "unavailable" when the replay
  // could not run at all (the run then waits for another try).
  std::string reason;
  std::string message;  // one line, for the answer and the log

  // kReplayed:
  bool won = false;      // GameWon ran (an endless lock always ends so)
  bool autoWin = false;  // automatic picking played it
  std::int64_t score = 0;
  std::string board;   // the board GameWon reported to; empty when it reported nowhere
  std::string digest;  // the lock's state at every pin, hashed: two replays of one run agree
};

class Verifier {
 public:
  virtual ~Verifier() = default;
  // The build id of the rules this verifier replays with: a record of another is refused.
  virtual std::string BuildId() const = 0;
  // Any bytes at all give a verdict. One verifier serves one worker at a time: the game's rules
  // run on the engine's single-threaded state, so each worker has a verifier of its own.
  virtual Verdict Verify(std::span<const std::uint8_t> record) = 0;
};

}  // namespace server
