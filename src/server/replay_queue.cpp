#include "server/replay_queue.h"

#include "server/catalogue.h"
#include "server/log.h"

namespace server {

void RunQueue::Posted() {
  {
    std::lock_guard lock(mutex_);
    ++posted_;
  }
  work_.notify_one();
}

void RunQueue::Finished() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  finished_.notify_all();
}

void RunQueue::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  work_.notify_all();
  finished_.notify_all();
}

bool RunQueue::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool RunQueue::WaitForWork(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  work_.wait_for(lock, timeout, [&] { return stopped_ || taken_ < posted_; });
  if (taken_ < posted_) ++taken_;
  return !stopped_;
}

void RunQueue::WaitFinished(std::chrono::steady_clock::time_point deadline,
                            const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  for (;;) {
    const std::uint64_t seen = generation_;
    lock.unlock();
    if (done()) return;
    lock.lock();
    // Another server on the same store finishes runs without telling us: look again now and then.
    const auto wake =
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(250));
    finished_.wait_until(lock, wake, [&] { return stopped_ || generation_ != seen; });
    if (stopped_ || std::chrono::steady_clock::now() >= deadline) return;
  }
}

Finding Judge(const Verdict& v) {
  if (v.kind == Verdict::Kind::kRefused)
    return Finding::Refused(v.reason.empty() ? "bad-record" : v.reason, v.message);
  if (!v.board.empty() && !IsBoard(v.board))
    return Finding::Refused("bad-record",
                            "the replay reported to a board the server does not keep");
  // Automatic picking proves nothing about the player: the run is not verified.
  if (v.autoWin) return Finding::Refused("autoWin", "the run was played with automatic picking");
  if (!v.won)
    return {Finding::Kind::kNotAWin,
            "",
            "the lock was not won; the run is kept, unranked",
            v.score,
            v.board,
            v.digest};
  return {Finding::Kind::kWin, "", "", v.score, v.board, v.digest};
}

bool ReplayOne(Store& store, Verifier& verifier, Metrics& metrics, const Clock& clock,
               RunQueue* queue) {
  auto job = store.ClaimJob(clock.NowMs());
  if (!job) return false;
  const auto start = std::chrono::steady_clock::now();
  const Verdict verdict = verifier.Verify(job->record);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (verdict.kind == Verdict::Kind::kRefused && verdict.reason == "unavailable") {
    // Nothing was learnt of the record: it waits for a worker that can replay it.
    log::Error("replay.unavailable", {{"run", job->run}, {"message", verdict.message}});
    store.Requeue(job->run);
    return false;
  }
  const Finding finding = Judge(verdict);
  auto outcome = store.FinishRun(*job, finding, clock.NowMs());
  if (!outcome) {
    // Left claimed: put back at the next start, or by a worker that finds it stale.
    log::Error("replay.store", {{"run", job->run}});
  } else {
    const bool accepted = outcome->state == RunOutcome::State::kAccepted;
    metrics.Replay(accepted ? "accepted" : "refused", seconds);
    if (!accepted) metrics.Refusal(outcome->reason);
    log::Info("replay", {{"run", job->run},
                         {"player", job->player},
                         {"bytes", job->record.size()},
                         {"ms", seconds * 1000},
                         {"status", accepted ? "accepted" : "refused"},
                         {"reason", outcome->reason},
                         {"score", outcome->score},
                         {"board", outcome->board}});
  }
  if (queue) queue->Finished();
  return true;
}

ReplayWorkers::ReplayWorkers(Store& store, const VerifierFactory& make, Metrics& metrics,
                             const Clock& clock, RunQueue& queue, int count)
    : queue_(queue) {
  // Nothing of this server is replaying yet: whatever is claimed was left by one that stopped.
  if (int n = store.RequeueStale(clock.NowMs() + 1); n > 0)
    log::Info("replay.requeued", {{"runs", n}});
  for (int i = 0; i < count; ++i) {
    threads_.emplace_back([&store, &metrics, &clock, &queue, verifier = make()] {
      while (!queue.stopped()) {
        // Work until the queue is empty, then wait for a post (or look again in a while).
        while (!queue.stopped() && ReplayOne(store, *verifier, metrics, clock, &queue)) {
        }
        if (!queue.WaitForWork(std::chrono::seconds(1))) break;
      }
    });
  }
}

ReplayWorkers::~ReplayWorkers() {
  queue_.Stop();
  for (auto& t : threads_) t.join();
}

}  // namespace server
