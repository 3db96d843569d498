// The parallel directory walk that builds the size tree.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "scan/dir_node.h"
#include "scan/scan_event.h"
#include "utils/channel.h"

// A subfolder found while listing a folder and not yet walked.
struct SubdirEntry {
  std::filesystem::path path;
  std::optional<int64_t> modified;
};

// Decides when a walking thread reports progress: on its 17th, 34th, … opened folder, and
// only when 200 ms have passed since its last report.
class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // Counts one opened folder. True when progress should be sent now; `now` is asked for the
  // time only on the folders where the clock is read.
  template <class NowFn>
  bool on_folder(NowFn&& now) {
    if (!m_started) {
      m_started = true;
      m_counter = 1;
      return false;
    }
    if (m_counter < 16) {
      ++m_counter;
      return false;
    }
    m_counter = 0;
    Clock::time_point t = now();
    if (m_last_send) {
      auto elapsed = t < *m_last_send ? Clock::duration::zero() : t - *m_last_send;
      if (std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() <= 199) {
        return false;
      }
    }
    m_last_send = t;
    return true;
  }

 private:
  bool m_started = false;
  uint32_t m_counter = 0;
  std::optional<Clock::time_point> m_last_send;
};

// What every folder of one walk shares: the event sender, the two failure counters, the
// cancel flag, and the seams tests replace (the lister and the clock).
struct ScanContext {
  Sender<ScanEvent> events;
  std::atomic<uint32_t>* skipped = nullptr;
  std::atomic<uint32_t>* first_error = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  uint32_t (*list_dir)(const std::filesystem::path&, const platform::DirVisitor&) =
      &platform::list_directory;
  ProgressThrottle::Clock::time_point (*now)() = &ProgressThrottle::Clock::now;
};

// Walks `path` and everything below it. Never fails: a folder that cannot be opened is an
// empty node, counted in the context unless it reported "file not found". Folders with
// several subfolders are walked on the shared pool; children keep their enumeration order.
DirNode scan_directory(const std::filesystem::path& path, const ScanContext& ctx);

// One subfolder's walk, as a shared node carrying the entry's time.
DirNodePtr scan_subdirectory(const SubdirEntry& entry, const ScanContext& ctx);

// The same step over a list on the pool; results in the order of the list.
std::vector<DirNodePtr> scan_subdirectories_parallel(const std::vector<SubdirEntry>& entries,
                                                     const ScanContext& ctx);

// Makes sure the pool's threads get stacks large enough for deep trees. Any thread; the
// first call wins.
void ensure_scan_pool_configured();
