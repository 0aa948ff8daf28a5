#pragma once
// The one thread the networked games service does its waiting on. Jobs run on it one at a time,
// in the order they were posted; when nothing is queued, after a job and whenever it asked to be,
// it runs the idle work (sending what waits in the outbox). Nothing here touches the game: a job
// answers through engine::Completions.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace backend::net {

class Worker {
 public:
  // Seconds until the idle work wants to run again; negative: only after the next Wake or job.
  using Idle = std::function<double()>;

  explicit Worker(Idle idle);
  // Stop(), if not done yet.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Safe from any thread.
  void Post(std::function<void()> job);
  // The idle work runs as soon as the queue is empty (after the job in progress).
  void Wake();
  // Jobs queued or running, idle work included.
  std::size_t busy() const;
  // Drops the queued jobs, lets the one in progress end, and joins the thread. Whoever can make
  // that job end sooner (a transport's Cancel) does it first.
  void Stop();

 private:
  void Run();

  Idle idle_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;  // a job or the idle work is in progress
  bool woken_ = true;     // the idle work is due now
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace backend::net
