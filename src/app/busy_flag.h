// The process-wide values the UI thread shares with its helper threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

inline constexpr int TICK_INTERVAL_MS = 50;
inline constexpr int STATUS_MESSAGE_SECS = 5;

// True while the Tick cycle may have work: set by every worker start, stale-rows mark and
// status text; cleared only by the Tick cycle. Relaxed ordering is enough: it orders nothing.
inline std::atomic<bool> BUSY_FLAG{true};

inline void set_busy() { BUSY_FLAG.store(true, std::memory_order_relaxed); }

// The last cursor position in logical pixels, written by the event mapper.
struct CursorPos {
  std::atomic<int32_t> x{0};
  std::atomic<int32_t> y{0};
};
inline CursorPos CURSOR_POS;
