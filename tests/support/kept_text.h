// Texts and paths for hand-built comparison rows, which hold views: kept for the whole test run.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "snapshot/snapshot_compare.h"

inline std::string_view kept_text(std::string text) {
  static std::mutex lock;
  static std::deque<std::string> texts;  // never moves what it holds
  std::lock_guard hold(lock);
  return texts.emplace_back(std::move(text));
}

// The same text gives the same path, as in a comparison's rows.
inline RowPath kept_path(std::string_view text) {
  static std::mutex lock;
  static RowPathStore paths;
  std::lock_guard hold(lock);
  return paths.path(text);
}
