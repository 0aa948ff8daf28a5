#pragma once
// Resumable tasks: C++20 coroutines that continue on later frames.
//
//   engine::Task Shake() { ... co_await engine::NextFrame{}; ... }
//   component->StartCoroutine(Shake());
//
// The first segment runs inside StartCoroutine; each `co_await NextFrame{}` then waits for the
// task step of a later frame. Frames of tasks come from a small fixed pool, so starting a task in
// a running scene does not touch the heap.

#include <cstddef>
#include <exception>
#include <utility>

#include "platform/engine/coroutine.h"

namespace engine {

struct NextFrame : coro::suspend_always {};

void* AllocateTaskFrame(std::size_t size);
void FreeTaskFrame(void* p, std::size_t size);

class Task {
 public:
  struct promise_type {
    Task get_return_object() { return Task{Handle::from_promise(*this)}; }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
    static void* operator new(std::size_t size) { return AllocateTaskFrame(size); }
    static void operator delete(void* p, std::size_t size) { FreeTaskFrame(p, size); }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool done() const { return !handle_ || handle_.done(); }
  // Runs the task to its next suspension point.
  void Resume() {
    if (handle_ && !handle_.done()) handle_.resume();
  }
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

 private:
  Handle handle_;
};

}  // namespace engine
