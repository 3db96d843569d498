// An application state for tests: settings in a temporary folder, no threads, no drives.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/update.h"
#include "support/kept_text.h"
#include "support/temp_tree.h"

// What AppState::create needs for a test: the settings folder inside `tree`, `home` as the
// home folder, no drives and no background threads.
inline AppEnvironment test_environment(const TempTree& tree, const std::string& home,
                                       bool test_mode = false) {
  AppEnvironment env;
  env.test_mode = test_mode;
  env.start_threads = false;
  env.data_dir = tree.dir(".appdata");
  env.home = home;
  env.drives = std::vector<DriveInfo>{};
  return env;
}

inline AppState make_test_state(const TempTree& tree, const std::string& home, bool test_mode = false) {
  return AppState::create(test_environment(tree, home, test_mode));
}

// Waits for the settings writes handed to the writer thread and shows their failures, so that
// a test can read config.txt and favorites.txt.
inline void finish_settings_writes(AppState& s) {
  s.finish_settings_writes(std::chrono::seconds(20));
  ASSERT_EQ(s.settings_writes_pending, 0u) << "a settings write did not finish";
}

// A folder row of a comparison with the fields the tests look at.
inline DirChange change_row(std::string path, std::string name, int64_t delta = 0) {
  DirChange c;
  c.path = kept_path(path);
  c.name = kept_text(std::move(name));
  c.delta = delta;
  return c;
}

// Ticks until `done` holds, for at most `limit`.
template <class Pred>
void tick_until(AppState& s, Pred done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    update(s, Message::Tick{});
    std::this_thread::yield();
  }
  ASSERT_TRUE(done()) << "the answer did not arrive";
}
