#pragma once
// The client's work as coroutines, so that one logic runs with and without threads. Wherever it
// waits (an answer of the server, a pause before it asks again) it `co_await`s, and the queue it
// runs on decides what waiting means: the desktop's worker thread completes each wait before the
// awaiting code goes on, the browser's main-loop queue lets the page's own fetch or timer resume
// it later, between frames. Either way a job runs to its end before the next one starts.
//
//   Job Flush() { HttpResponse r = co_await Exchange(*transport, request); ... }
//   Op<int> Count() { co_return 3; }   // awaited from a job: int n = co_await Count();

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "platform/backend/net/transport.h"
#include "platform/engine/coroutine.h"

namespace backend::net {

// A job of the queue: started by Start, which runs `finished` once the job has ended (at once
// when nothing in it had to wait).
class Job {
 public:
  struct promise_type;
  using Handle = engine::coro::coroutine_handle<promise_type>;
  struct Final {
    bool await_ready() noexcept { return false; }
    void await_suspend(Handle h) noexcept {
      std::function<void()> finished = std::move(h.promise().finished);
      h.destroy();
      if (finished) finished();
    }
    void await_resume() noexcept {}
  };
  struct promise_type {
    std::function<void()> finished;
    Job get_return_object() { return Job{Handle::from_promise(*this)}; }
    engine::coro::suspend_always initial_suspend() noexcept { return {}; }
    Final final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  Job() = default;
  explicit Job(Handle h) : handle_(h) {}
  Job(Job&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Job& operator=(Job&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() {
    if (handle_) handle_.destroy();
  }

  // Runs the job to its end or its first wait. The frame then belongs to the job itself.
  void Start(std::function<void()> finished) {
    if (!handle_) {
      if (finished) finished();
      return;
    }
    Handle h = std::exchange(handle_, {});
    h.promise().finished = std::move(finished);
    h.resume();
  }

 private:
  Handle handle_;
};

// A part of a job that gives a value back: awaited by the job (or another Op), which goes on
// when it has ended. A part that ends without waiting hands back without a resumption, so a job
// that loops over parts does not grow the stack (where tail calls, and so symmetric transfer,
// are not to be had: the browser's WebAssembly).
template <class T>
class Op {
 public:
  struct promise_type;
  using Handle = engine::coro::coroutine_handle<promise_type>;
  enum State { kRunning, kAwaited, kEnded };
  struct Final {
    bool await_ready() noexcept { return false; }
    void await_suspend(Handle h) noexcept {
      // Awaited and then ended later (an answer came): the awaiting coroutine goes on from here.
      if (h.promise().state.exchange(kEnded) == kAwaited) h.promise().awaiting.resume();
    }
    void await_resume() noexcept {}
  };
  struct promise_type {
    engine::coro::coroutine_handle<> awaiting;
    std::optional<T> value;
    std::atomic<State> state{kRunning};
    Op get_return_object() { return Op{Handle::from_promise(*this)}; }
    engine::coro::suspend_always initial_suspend() noexcept { return {}; }
    Final final_suspend() noexcept { return {}; }
    void return_value(T v) { value = std::move(v); }
    void unhandled_exception() { std::terminate(); }
  };

  explicit Op(Handle h) : handle_(h) {}
  Op(Op&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Op(const Op&) = delete;
  Op& operator=(const Op&) = delete;
  Op& operator=(Op&&) = delete;
  ~Op() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() noexcept { return false; }
  bool await_suspend(engine::coro::coroutine_handle<> awaiting) {
    handle_.promise().awaiting = awaiting;
    handle_.resume();
    // Ended already: no wait. Else whichever of the two comes second goes on.
    return handle_.promise().state.exchange(kAwaited) != kEnded;
  }
  T await_resume() { return std::move(*handle_.promise().value); }

 private:
  Handle handle_;
};

// Something that completes a callback now or later, from this thread or another: awaited, the
// coroutine goes on at once when the callback ran before the wait began, else when it runs.
template <class T>
class Completion {
 public:
  using Begin = std::function<void(std::function<void(T)>)>;
  explicit Completion(Begin begin) : begin_(std::move(begin)) {}
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  bool await_ready() noexcept { return false; }
  bool await_suspend(engine::coro::coroutine_handle<> h) {
    awaiting_ = h;
    begin_([this](T value) {
      value_ = std::move(value);
      if (state_.exchange(kDone) == kWaiting) awaiting_.resume();
    });
    // Whichever of the two comes second goes on.
    return state_.exchange(kWaiting) != kDone;
  }
  T await_resume() { return std::move(*value_); }

 private:
  enum State { kBegun, kWaiting, kDone };
  Begin begin_;
  engine::coro::coroutine_handle<> awaiting_;
  std::optional<T> value_;
  std::atomic<State> state_{kBegun};
};

// One exchange with the server, awaited.
inline Completion<HttpResponse> Exchange(Transport& transport, HttpRequest request) {
  return Completion<HttpResponse>(
      [&transport, request = std::move(request)](std::function<void(HttpResponse)> done) {
        transport.Send(request, std::move(done));
      });
}

// The queue the jobs run on, one at a time, in the order they were posted. When nothing is
// queued, after a job and whenever it is woken, it runs the idle work (sending what waits in the
// outbox), which says when it wants to run again.
class JobQueue {
 public:
  using MakeJob = std::function<Job()>;
  // Writes the seconds until the idle work wants to run again (negative: only after the next
  // Wake or job) before it ends.
  using Idle = std::function<Job(double* again)>;

  virtual ~JobQueue() = default;
  virtual void Post(MakeJob job) = 0;
  // The idle work runs as soon as the queue is empty (after the job in progress).
  virtual void Wake() = 0;
  // Jobs queued or running, idle work included.
  virtual std::size_t busy() const = 0;
  // Drops the queued jobs and lets the one in progress end (whoever can make it end sooner, a
  // transport's Cancel, does it first); afterwards nothing runs.
  virtual void Stop() = 0;
  // Runs `then` after a pause of the job in progress; at once while stopping.
  virtual void After(double seconds, std::function<void()> then) = 0;
};

// A pause of the job in progress, awaited.
inline Completion<bool> Pause(JobQueue& queue, double seconds) {
  return Completion<bool>([&queue, seconds](std::function<void(bool)> done) {
    queue.After(seconds, [done = std::move(done)] { done(true); });
  });
}

}  // namespace backend::net
