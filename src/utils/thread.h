// Detached worker threads with a stack large enough for deep folder trees.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

inline constexpr std::size_t WORKER_STACK_BYTES = 16u << 20;

// Runs `body` on a new detached thread. An exception that escapes `body` is swallowed, so a
// worker can never end the process; bodies report their own failures over their channel.
// Returns false when no thread could be started (the body then never runs).
bool spawn_detached(std::move_only_function<void()> body, std::size_t stack_bytes = WORKER_STACK_BYTES);

// Lets go of `value` on a thread of its own, or here when no thread starts: freeing a tree or
// a list of millions of entries takes long enough to be seen on the window's thread. The stack
// only needs room for the value's own destructor.
template <class T>
void free_on_own_thread(T value, std::size_t stack_bytes = 256u << 10) {
  (void)spawn_detached([value = std::move(value)]() mutable { T gone = std::move(value); }, stack_bytes);
}
