// The messages of one scan and the handle that cancels it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "scan/dir_node.h"

struct ScanEvent {
  // A folder the scan is walking, as display text.
  struct Progress {
    std::string path;
  };
  // The walk finished and every folder opened.
  struct Done {
    DirNode tree;
  };
  // The walk finished; `skipped` folders failed to open, the first with `skipped_code`.
  struct DoneWithSkipped {
    DirNode tree;
    uint32_t skipped = 0;
    uint32_t skipped_code = 0;
  };
  // The cancel flag was set; the tree was discarded.
  struct Cancelled {};

  std::variant<Progress, Done, DoneWithSkipped, Cancelled> value;
};

// The cancel flag of one scan, shared by its owner and its threads. Setting it asks the scan
// to stop; dropping it does not.
using ScanHandle = std::shared_ptr<std::atomic<bool>>;
