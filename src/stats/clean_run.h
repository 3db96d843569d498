// The clean run: removes the confirmed candidates one by one, reporting progress and a result.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "settings/language.h"
#include "stats/cleanup_item.h"
#include "utils/channel.h"

struct CleanProgress {
  uint64_t done = 0;  // candidates handled so far, from 1
  uint64_t total = 0;

  bool operator==(const CleanProgress&) const = default;
};

struct CleanResult {
  uint64_t cleaned = 0;  // removed, or already gone
  uint64_t failed = 0;   // not removed, or not completely
  // What the removals and emptyings took away: each candidate measured just before its step,
  // less what is measured there after it, failed steps that took part of a tree included.
  uint64_t freed_bytes = 0;
  // "{name}: {failure}", one per failed candidate; one that took part of what it held adds
  // what it freed and what is left.
  std::vector<std::string> errors;
  // A recycle bin that still holds something after its emptying (failed, or said to be done),
  // its size measured again: the list keeps offering what is left, never showing it empty.
  std::vector<CleanupItem> remaining = {};

  bool operator==(const CleanResult&) const = default;
};

// The failure text of a candidate that is no longer what the scan offered: a link now, or a
// folder where a file was offered, or the other way round. The same in every language, like
// the system's own error texts in the clean run's list.
inline constexpr std::string_view CHANGED_SINCE_SCAN_TEXT =
    "Changed since the scan (a link now, or no longer the file or folder it was); left "
    "untouched";

// The file-system services the clean run calls, replaceable so that tests can make a removal
// fail the way a locked or protected file would.
struct CleanFileOps {
  // The status of a path, never following a final link, with whether something is mounted
  // on it.
  std::function<std::expected<platform::FsStatus, platform::FsError>(const std::filesystem::path&)>
      status;
  std::function<uint64_t(const std::filesystem::path&)> folder_size;
  // Removes the candidate at the path (the first) reached from the folder that holds it (the
  // last; see `platform::remove_tree`).
  std::function<std::expected<void, platform::FsError>(const std::filesystem::path&,
                                                       platform::RemoveMode,
                                                       const std::filesystem::path&)>
      remove;
  std::function<std::expected<void, platform::FsError>(const std::filesystem::path&)>
      empty_recycle_bin;
};

// The platform's own services.
CleanFileOps platform_clean_ops();

// Body of the clean thread. Handles `items` in order: empties the recycle bin, removes folder
// trees and files (never following a link; a link inside a tree is removed as a link), sends
// a CleanProgress after each candidate and one CleanResult at the end. Each candidate is
// looked at again just before it is acted on: one that is now a link, a mount point or of
// another kind than offered is refused and counts as failed; the Recycle Bin's refusal says
// why in `language`. A candidate already gone counts as cleaned with nothing freed; freed
// bytes are what each step took: measured just before it, less what is there after it. A
// recycle bin left partly full counts as failed, whatever its emptying said, and is reported
// in `CleanResult::remaining`.
void clean_worker(Sender<CleanProgress> progress, Sender<CleanResult> result,
                  std::vector<CleanupItem> items, const CleanFileOps& ops = platform_clean_ops(),
                  Language language = Language::English);
