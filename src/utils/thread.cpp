// Detached worker threads with large stacks.
#include "utils/thread.h"

#include "platform/platform.h"

bool spawn_detached(std::move_only_function<void()> body, std::size_t stack_bytes) {
  return platform::start_detached_thread(
      [body = std::move(body)]() mutable {
        // An exception leaving a thread's function calls std::terminate, so everything is caught
        // to keep the process alive.
        try {
          body();
        } catch (...) {
        }
      },
      stack_bytes);
}
