// The parallel directory walk that builds the size tree.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "scan/dir_node.h"
#include "scan/scan_event.h"
#include "utils/channel.h"

// A subfolder found while listing a folder and not yet walked: its own name bytes.
struct SubdirEntry {
  std::string name;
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

// The folders of one walk that could not be read, by reason; any thread adds to it.
struct SkipTally {
  std::atomic<uint32_t> denied{0};
  std::atomic<uint32_t> no_handles{0};
  std::atomic<uint32_t> unreadable{0};

  // Counts a folder that failed with the HRESULT `code` under its reason.
  void add(uint32_t code);
  SkippedFolders load() const;
};

// What every folder of one walk shares: the event sender, the failure counters, the cancel
// flag, and the seams tests replace (the folder opener and the clock).
struct ScanContext {
  using OpenDirFn = std::expected<platform::DirHandle, uint32_t> (*)(const platform::DirHandle*,
                                                                     std::string_view);
  Sender<ScanEvent> events;
  std::atomic<uint32_t>* skipped = nullptr;
  std::atomic<uint32_t>* first_error = nullptr;
  SkipTally* reasons = nullptr;  // where given, the skipped folders by reason too
  const std::atomic<bool>* cancel = nullptr;
  OpenDirFn open_dir = &platform::open_directory;
  // The folder handles all walks may keep open together; 0 takes the process's default.
  size_t kept_handle_budget = 0;
  ProgressThrottle::Clock::time_point (*now)() = &ProgressThrottle::Clock::now;
  // Where given, the HRESULT of the walk's root when it could not be opened; left alone when it
  // opened.
  uint32_t* root_failure = nullptr;
};

// Walks `path` and everything below it. A folder that cannot be opened is an empty node,
// counted in the context unless it reported "file not found". A folder whose listing broke off
// or one of whose entries could not be examined keeps what was read of it and is counted the
// same way. The subfolders of a folder with several are walked on the shared pool; children
// keep their enumeration order. The walk keeps
// its own account of the folders in progress rather than a call per level, so no depth or
// shape of tree can exhaust a thread's stack. Throws only when memory runs out.
// Every folder below `path` is opened relative to an open ancestor, never by its full path,
// so the depth of the tree costs no extra lookups and paths past the system's limit are
// walked too. The folder handles a walk keeps open are bounded whatever the depth and the
// listing order: a folder whose handle is not kept is reached again from its nearest kept
// ancestor. The threads that walk at once are as many as the process's handles allow. A folder
// refused for want of handles is opened again once the walk let go of some or another of its
// threads closed one (waiting a bounded time for that); it is counted as failed only when the
// walk holds none it could let go and none closes meanwhile. A file with several names
// (hard links) is listed under each, but its bytes count once in the folder sizes: under the
// first name met in tree order (own files before subfolders, both in enumeration order). Its
// other names are marked as not counted (`FileRef::counted`).
DirNode scan_directory(const std::filesystem::path& path, const ScanContext& ctx);

// The same walk of the folder of `root`, an empty node. Where it is a folder of a larger tree
// (`DirNode::empty_like`), it is reached from that tree's root, opened by its path as the user
// gave it, through the names of the folders between, each below the last without following a
// link or entering another mount: as the walk that found it did, however long its own path.
DirNode scan_directory(DirNode root, const ScanContext& ctx);

// Sets up the shared pool for walks (its threads' stacks, the heap's growth steps) before its
// first use. Any thread; the first call wins.
void ensure_scan_pool_configured();
