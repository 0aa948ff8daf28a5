#pragma once
// The coroutine types the tasks are made of, from <coroutine> where the standard library has it
// and from <experimental/coroutine> where it does not yet (libc++ 13, the browser build's): the
// same types under one name, engine::coro. Nothing is added to std.

#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace engine::coro
#else
// clang 14 finds the types there itself, and says (-Wdeprecated-experimental-coroutine, which
// the browser build turns off) that they will have moved by its next version.
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace engine::coro
#endif
