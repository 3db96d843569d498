// Runs the clean run over one candidate, for the tests that compare it with the other ways a
// folder goes.
#pragma once

#include <string>

#include "stats/clean_run.h"

// The clean run's text for the candidate: empty when it was cleaned, else its error.
inline std::string clean_once(CleanupItem item) {
  auto [ptx, prx] = make_channel<CleanProgress>();
  auto [rtx, rrx] = make_channel<CleanResult>();
  clean_worker(std::move(ptx), std::move(rtx), {std::move(item)});
  auto r = rrx.try_recv();
  if (!r.has_value() || !r.value) return "no result";
  if (r.value->cleaned == 1 && r.value->failed == 0) return {};
  return r.value->errors.empty() ? std::string("failed") : r.value->errors[0];
}
