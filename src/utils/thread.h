// Detached worker threads with a stack large enough for deep folder trees.
#pragma once

#include <cstddef>
#include <functional>

inline constexpr std::size_t WORKER_STACK_BYTES = 16u << 20;

// Runs `body` on a new detached thread. An exception that escapes `body` is swallowed, so a
// worker can never end the process; bodies report their own failures over their channel.
// Returns false when no thread could be started (the body then never runs).
bool spawn_detached(std::move_only_function<void()> body, std::size_t stack_bytes = WORKER_STACK_BYTES);
