/*
 * Runs posted jobs one at a time on one thread, and the idle work once no job is queued and it was
 * woken or its deadline has come. Other threads only change the queue and flags under mutex_ and
 * signal wake_; Run lets go of the lock while a job runs, so they need not wait for it.
 */
#include "platform/backend/net/worker.h"

#include <chrono>
#include <utility>

namespace backend::net {

Worker::Worker(Idle idle) : idle_(std::move(idle)) {
  thread_ = std::thread([this] { Run(); });
}

Worker::~Worker() {
  Stop();
}

void Worker::Post(MakeJob job) {
  {
    std::lock_guard lock(mutex_);
    // Once stopping, a job is dropped without being run.
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void Worker::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_one();
}

std::size_t Worker::busy() const {
  std::lock_guard lock(mutex_);
  return jobs_.size() + (running_ ? 1 : 0) + (woken_ && idle_ ? 1 : 0);
}

// Queued jobs are dropped, but the one in progress must end before join returns. Not to be called
// from a job, as a thread cannot join itself.
void Worker::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

// A sleep already begun runs its full length; `then` is called even when stopping, so that the job
// can reach its end.
void Worker::After(double seconds, std::function<void()> then) {
  bool stopping;
  {
    std::lock_guard lock(mutex_);
    stopping = stopping_;
  }
  if (!stopping) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  then();
}

void Worker::RunJob(Job job) {
  {
    std::lock_guard lock(mutex_);
    // Reset before Start, which may report the end before it returns; the wait below then passes
    // at once.
    jobEnded_ = false;
  }
  job.Start([this] {
    std::lock_guard lock(mutex_);
    jobEnded_ = true;
    ended_.notify_all();
  });
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return jobEnded_; });
}

void Worker::Run() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point idleAt = Clock::time_point::max();
  std::unique_lock lock(mutex_);
  for (;;) {
    auto due = [&] { return stopping_ || !jobs_.empty() || woken_ || Clock::now() >= idleAt; };
    // No deadline at all is a plain wait: the far end of the clock overflows a timed one.
    if (idleAt == Clock::time_point::max())
      wake_.wait(lock, due);
    else
      wake_.wait_until(lock, idleAt, due);
    if (stopping_) return;
    if (!jobs_.empty()) {
      MakeJob job = std::move(jobs_.front());
      jobs_.pop_front();
      running_ = true;
      lock.unlock();
      RunJob(job());
      job = nullptr;  // whatever it holds goes here, off the lock
      lock.lock();
      running_ = false;
      // A job may have left work for later (a send that failed): the idle work looks.
      woken_ = true;
      continue;
    }
    if (!idle_) {
      // Left set, it would keep `due` true and spin the loop.
      woken_ = false;
      idleAt = Clock::time_point::max();
      continue;
    }
    // Cleared before the idle work, so a Wake during it brings another pass.
    woken_ = false;
    running_ = true;
    lock.unlock();
    double again = -1;
    RunJob(idle_(&again));
    lock.lock();
    running_ = false;
    idleAt = again < 0 ? Clock::time_point::max()
                       : Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(again));
  }
}

}  // namespace backend::net
