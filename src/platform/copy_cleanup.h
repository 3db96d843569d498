// What the clean-up after a failed copy may remove and what it tells of what it left, the same
// on every system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// The identities of the items one copy made (Id: the system's device and inode, or volume
// serial and file index), so that its clean-up tells them apart from anything someone else put
// into the half-made copy or in its place. Fixed-size records, whatever the depth: no names, no
// paths. The copy adds, then seals once before the clean-up asks.
template <class Id>
class MadeItems {
 public:
  void add(const Id& id) {
    if (m_items.empty()) m_top = id;
    m_items.push_back(id);
  }
  bool empty() const { return m_items.empty(); }
  // The first item made: the copy's own top at the target.
  const Id& top() const { return m_top; }
  void seal() {
    std::sort(m_items.begin(), m_items.end());
    m_items.erase(std::unique(m_items.begin(), m_items.end()), m_items.end());
  }
  // Sealed first.
  bool contains(const Id& id) const { return std::binary_search(m_items.begin(), m_items.end(), id); }

 private:
  Id m_top{};
  std::vector<Id> m_items;
};

// What the clean-up of a failed copy left at the target, told to the user after the copy's
// own error. Only the first few items kept are named; the rest are counted.
class CopyLeftovers {
 public:
  explicit CopyLeftovers(std::filesystem::path target) : m_target(std::move(target)) {}

  // The item at the target was not the copy's own (another put there, or nothing): nothing
  // was removed.
  void target_not_the_copy() { m_not_at_target = true; }
  // An item below the target that the copy did not make stays, and so do the folders holding
  // it. `path_of()` gives its path; it is asked only while items are still named, as a deep
  // item's path costs its depth.
  template <class PathOf>
  void keep(PathOf&& path_of) {
    if (m_kept_shown.size() < SHOWN_KEPT) m_kept_shown.push_back(path_of());
    ++m_kept;
  }
  // An error of the removal itself: what the copy made then stays in part.
  void removal_failed(const FsError& error) {
    if (!m_failed) m_failed = error;
  }
  // The item at the target could not be opened: missing (ENOENT) or replaced while it was
  // opened (ESTALE), the copy is not there; any other error is the removal's own.
  void target_unreachable(const FsError& error);
  const std::filesystem::path& target() const { return m_target; }

  // The plain statement of what was left where; empty when the copy's every item went.
  std::string note() const;
  // `copy_error` with the statement added to what its message (and a note it has) tells.
  FsError told_with(FsError copy_error) const;

 private:
  static constexpr size_t SHOWN_KEPT = 3;

  std::filesystem::path m_target;
  bool m_not_at_target = false;
  uint64_t m_kept = 0;
  std::vector<std::filesystem::path> m_kept_shown;
  std::optional<FsError> m_failed;
};

}  // namespace platform
