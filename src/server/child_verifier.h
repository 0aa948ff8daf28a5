#pragma once
// A verifier that replays in a child process of its own: the game's rules run on the engine's
// single-threaded state, so each worker has a child, and a replay that crashes or hangs takes
// only its child down (the run is refused, the child started again), never the server.
//
// The child is this program run with --replay-worker: it reads records on fd 3 and writes
// verdicts on fd 4, each a 4-byte little-endian length and its bytes (a record; a verdict's JSON).

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "server/verifier.h"

namespace server {

class ChildVerifier final : public Verifier {
 public:
  // program: the path of this server's binary; build_id: what the child's rules say of
  // themselves. A replay that takes longer than timeout is cut off.
  ChildVerifier(std::string program, std::string build_id, std::chrono::milliseconds timeout);
  ~ChildVerifier() override;
  ChildVerifier(const ChildVerifier&) = delete;
  ChildVerifier& operator=(const ChildVerifier&) = delete;

  std::string BuildId() const override { return build_id_; }
  Verdict Verify(std::span<const std::uint8_t> record) override;

 private:
  bool Start();
  void Stop();

  std::string program_;
  std::string build_id_;
  std::chrono::milliseconds timeout_;
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

// The child's side: serves `verifier` on fds 3 and 4 until fd 3 closes. Returns the exit status.
int ServeReplays(Verifier& verifier);

// Verdicts as the child sends them.
std::string VerdictToJson(const Verdict& verdict);
bool VerdictFromJson(const std::string& text, Verdict* verdict);

}  // namespace server
