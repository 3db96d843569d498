// A small application state over a temporary folder, for the handler tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "app/update.h"
#include "file_ops/fake_file_system_ops.h"
#include "support/temp_tree.h"

inline Instant g_handlers_now{};
inline Instant handlers_now() { return g_handlers_now; }

// No threads, no drives; settings, favourites and the Trash inside the tree; the shell faked.
inline AppState make_state(const TempTree& t, const std::string& home,
                           std::shared_ptr<FakeFileSystemOps>* ops_out = nullptr) {
  AppEnvironment env;
  env.start_threads = false;
  env.data_dir = t.dir(".appdata");
  env.home = home;
  env.drives = std::vector<DriveInfo>{};
  AppState s = AppState::create(env);
  s.clock.now = &handlers_now;
  auto ops = std::make_shared<FakeFileSystemOps>(t.dir(".local-share"));
  s.file_system = ops;
  if (ops_out != nullptr) *ops_out = ops;
  return s;
}

// Ticks until no scan and no file operation is pending (bounded).
inline void settle(AppState& s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((s.scan_rx || s.file_op_rx) && std::chrono::steady_clock::now() < deadline) {
    update(s, Message::Tick{});
    std::this_thread::yield();
  }
  ASSERT_FALSE(s.scan_rx.has_value()) << "scan did not finish";
  ASSERT_FALSE(s.file_op_rx.has_value()) << "file operation did not finish";
}
