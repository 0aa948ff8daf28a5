#pragma once
// Completions of the service clients (games service, adverts, analytics): a backend posts a
// callback from wherever its answer arrives (another thread, a later call), and the runner runs
// every posted callback on the main thread at one fixed point of the frame, after the tasks, in
// the order they were posted. A callback never runs inside the call that posted it, so the game
// behaves the same on a local backend as on a slow network.

#include <functional>

namespace engine {

class Completions {
 public:
  using Callback = std::function<void()>;
  // Safe from any thread.
  static void Post(Callback callback);
  // Runs what was posted before this call, in order; what those callbacks post waits for the
  // next frame. Called by the runner.
  static void Drain();
  static std::size_t pending();
  // Drops what is pending without running it (engine reset).
  static void Clear();
};

}  // namespace engine
