#pragma once
// Replay workers: each claims the oldest queued run from the store, has its verifier replay the
// record, and records what the replay found. The store is the queue, so a run posted survives a
// restart of the server; the RunQueue only wakes whoever waits, sooner than a poll would.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/clock.h"
#include "server/metrics.h"
#include "server/store.h"
#include "server/verifier.h"

namespace server {

class RunQueue {
 public:
  void Posted();
  void Finished();
  void Stop();
  bool stopped() const;
  // A worker waits for a post (or the timeout); false once stopped.
  bool WaitForWork(std::chrono::milliseconds timeout);
  // An answer waits until done() holds or the deadline passes; done() is asked again after
  // every finished run.
  void WaitFinished(std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& done);

 private:
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::uint64_t posted_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t generation_ = 0;
  bool stopped_ = false;
};

// How a verdict counts: a refused replay, a run played with autoWin, a verified run that is not a
// win, or a win.
Finding Judge(const Verdict& verdict);

// Claims one queued run and replays it; false when none was queued (or the store failed).
bool ReplayOne(Store& store, Verifier& verifier, Metrics& metrics, const Clock& clock,
               RunQueue* queue);

using VerifierFactory = std::function<std::unique_ptr<Verifier>()>;

class ReplayWorkers {
 public:
  // Starts `count` workers, each with a verifier of its own. Runs claimed by a server that
  // stopped before finishing them are put back first.
  ReplayWorkers(Store& store, const VerifierFactory& make, Metrics& metrics, const Clock& clock,
                RunQueue& queue, int count);
  ~ReplayWorkers();
  ReplayWorkers(const ReplayWorkers&) = delete;
  ReplayWorkers& operator=(const ReplayWorkers&) = delete;

 private:
  RunQueue& queue_;
  std::vector<std::thread> threads_;
};

}  // namespace server
