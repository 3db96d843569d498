// The messages of one scan and the handle that cancels it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "scan/dir_node.h"

// The folders a scan could not read, by why: each is counted under exactly one reason.
struct SkippedFolders {
  uint32_t denied = 0;      // refused for want of permission, to open it or to examine its entries
  uint32_t no_handles = 0;  // the process, or the system, had no open-file handles left
  uint32_t unreadable = 0;  // any other failure
  uint32_t total() const { return denied + no_handles + unreadable; }
  // How many reasons have a folder.
  unsigned reasons() const { return (denied != 0) + (no_handles != 0) + (unreadable != 0); }
  // Counts `count` folders that failed with the HRESULT `code` under its reason.
  void add(uint32_t code, uint32_t count = 1);

  bool operator==(const SkippedFolders&) const = default;
};

struct ScanEvent {
  // A folder the scan is walking, as display text.
  struct Progress {
    std::string path;
  };
  // The walk finished and every folder opened.
  struct Done {
    DirNode tree;
  };
  // The walk finished; `skipped` folders could not be read, `reasons` tells why. When all had
  // one reason, `skipped_code` is the HRESULT of the first; when their reasons differ, it is
  // HR_FAIL, which no reason claims as its own. Without `reasons` (all zero) every folder
  // counts under the reason of `skipped_code`.
  struct DoneWithSkipped {
    DirNode tree;
    uint32_t skipped = 0;
    uint32_t skipped_code = 0;
    SkippedFolders reasons;
  };
  // The cancel flag was set; the tree was discarded.
  struct Cancelled {};
  // A walk of a folder of a larger tree (`DirNode::empty_like`) found no folder at its place
  // any more, or one that leads elsewhere; `code` is the HRESULT. Nothing was read. A walk by
  // path, whose root the caller examined first, counts its root's failure in its tree instead.
  struct Gone {
    uint32_t code = 0;
  };

  std::variant<Progress, Done, DoneWithSkipped, Cancelled, Gone> value;
};

// The cancel flag of one scan, shared by its owner and its threads. Setting it asks the scan
// to stop; dropping it does not.
using ScanHandle = std::shared_ptr<std::atomic<bool>>;
