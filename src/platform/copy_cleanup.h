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

// The identities of the items one copy made, so that its clean-up tells them apart from
// anything someone else put into the half-made copy or in its place. `Id::key()` is the
// system's number for an item (device and inode; volume serial and file index), which it gives
// to a new item as soon as the old one is gone; `Id::same_item(now)` tells whether the item
// found now is the one recorded, by its key and whatever else the system gives to tell them
// apart (birth time, inode generation, creation time). Fixed-size records, whatever the depth:
// no names, no paths. The copy adds, then seals once before the clean-up asks.
template <class Id>
class MadeItems {
 public:
  void add(const Id& id) {
    if (m_items.empty()) m_top = id;
    m_items.push_back(id);
  }
  bool empty() const { return m_items.empty(); }
  // Whether `now` is the first item made: the copy's own top at the target.
  bool is_top(const Id& now) const { return !m_items.empty() && m_top.same_item(now); }
  const Id& top() const { return m_top; }
  void seal() {
    std::stable_sort(m_items.begin(), m_items.end(), by_key);
  }
  // Sealed first. One number may have been given to two items the copy made in turn.
  bool contains(const Id& now) const {
    auto [first, last] = std::equal_range(m_items.begin(), m_items.end(), now, by_key);
    return std::any_of(first, last, [&](const Id& made) { return made.same_item(now); });
  }

 private:
  static bool by_key(const Id& a, const Id& b) { return a.key() < b.key(); }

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
  // An item below the target that was to go but could not be removed (its error went to
  // `removal_failed`); asked for its path as `keep` is.
  template <class PathOf>
  void stuck(PathOf&& path_of) {
    if (m_stuck_shown.size() < SHOWN_KEPT) m_stuck_shown.push_back(path_of());
    ++m_stuck;
  }
  // The item at the target could not be opened: missing (ENOENT) or replaced while it was
  // opened (ESTALE), the copy is not there; any other error is the removal's own.
  void target_unreachable(const FsError& error);
  const std::filesystem::path& target() const { return m_target; }

  // The plain statement of what was left where; empty when the copy's every item went.
  std::string note() const;
  // What was heard, for a caller that words it otherwise (a move's source removal).
  bool not_at_target() const { return m_not_at_target; }
  uint64_t kept() const { return m_kept; }
  const std::vector<std::filesystem::path>& kept_shown() const { return m_kept_shown; }
  uint64_t stuck() const { return m_stuck; }
  const std::vector<std::filesystem::path>& stuck_shown() const { return m_stuck_shown; }
  const std::optional<FsError>& failure() const { return m_failed; }
  // `copy_error` with the statement added to what its message (and a note it has) tells.
  FsError told_with(FsError copy_error) const;

 private:
  static constexpr size_t SHOWN_KEPT = 3;

  std::filesystem::path m_target;
  bool m_not_at_target = false;
  uint64_t m_kept = 0;
  std::vector<std::filesystem::path> m_kept_shown;
  uint64_t m_stuck = 0;
  std::vector<std::filesystem::path> m_stuck_shown;
  std::optional<FsError> m_failed;
};

// What a move's removal of its source `source` left, in plain words, or empty when the source
// went completely. `left` heard the removal below `now`, the source folder's path when the
// removal began (its new name when it had been renamed); `replaced`: what stands at `source`
// is not the item copied, and stays; `top_elsewhere`: the emptied source folder left its
// folder meanwhile and stays where it went.
std::string moved_source_note(const std::filesystem::path& source, const std::filesystem::path& now,
                              const CopyLeftovers& left, bool replaced, bool top_elsewhere);

}  // namespace platform
