// The messages between the UI thread and the scheduler thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "scan/dir_node.h"
#include "settings/config.h"

// UI thread → scheduler thread.
struct ScheduleCommand {
  // The whole schedule as the UI now holds it.
  struct ReplaceEntries {
    ScheduleConfig config;
  };
  // Run the entry with this id as soon as possible, whatever its interval.
  struct RunNow {
    uint64_t id = 0;
  };
  // End the thread; the application itself never sends it.
  struct Stop {};
  // The snapshot of the entry's last scan was saved, or was not: the scan then counts as never
  // made, and the entry is due again as it was before it.
  struct SaveEnded {
    uint64_t id = 0;
    bool saved = false;
  };

  std::variant<ReplaceEntries, RunNow, Stop, SaveEnded> value;
};

// Scheduler thread → UI thread: the outcome of one scheduled scan.
struct ScheduledScanReport {
  struct Done {
    DirNode tree;
    std::string path;  // as stored in the entry, not normalised
    uint64_t id = 0;
    uint32_t skipped = 0;
    uint32_t skipped_code = 0;
    bool notify = false;
  };
  struct Failed {
    std::string path;
    uint64_t id = 0;
    std::string error;
  };

  std::variant<Done, Failed> value;
};

inline constexpr size_t SCHEDULE_CHANNEL_CAPACITY = 64;
