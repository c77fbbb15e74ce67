#pragma once
// The coroutine support the routines are built on. Standard libraries that predate C++20's
// <coroutine> (the libc++ of Debian's emscripten among them) keep the same types under
// <experimental/coroutine>; this header brings them into std so the engine reads the same
// on every toolchain.

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
