#pragma once
// The desktop's job queue: one thread the networked games service does its waiting on. Its
// transport answers before Send returns and a pause sleeps, so every job runs to its end on this
// thread, as plain blocking code would. Nothing here touches the game: a job answers through
// engine::Completions.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/backend/net/async.h"

namespace backend::net {

class Worker : public JobQueue {
 public:
  explicit Worker(Idle idle);
  // Stop(), if not done yet.
  ~Worker() override;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Safe from any thread.
  void Post(MakeJob job) override;
  void Wake() override;
  std::size_t busy() const override;
  // Also joins the thread.
  void Stop() override;
  // Sleeps on the worker (the only thread that pauses).
  void After(double seconds, std::function<void()> then) override;

 private:
  void Run();
  // Runs a job on this thread and waits for its end.
  void RunJob(Job job);

  Idle idle_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<MakeJob> jobs_;
  bool running_ = false;  // a job or the idle work is in progress
  bool woken_ = true;     // the idle work is due now
  bool stopping_ = false;
  bool jobEnded_ = false;
  std::thread thread_;
};

}  // namespace backend::net
