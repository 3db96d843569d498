// An application state over a temporary folder whose clock the test sets, for the tests that
// drive the state through messages and Ticks.
#pragma once

#include <string>

#include "app/app_state.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"

inline Instant g_now{};
inline Instant fake_now() { return g_now; }

inline AppState make_state(const TempTree& t, const std::string& home, bool test_mode = false) {
  AppState s = make_test_state(t, home, test_mode);
  s.clock.now = &fake_now;
  return s;
}
