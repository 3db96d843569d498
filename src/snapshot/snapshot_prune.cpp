// Pruning and storage size of the snapshot folder.
#include "snapshot/snapshot_prune.h"

#include <algorithm>
#include <system_error>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "snapshot/snapshot_roots.h"
#include "utils/atomic_file.h"

namespace {

bool is_plain_file(const std::filesystem::path& path) {
  auto st = platform::stat_path(path, false);
  return st && st->kind == platform::FsKind::File;
}

// Removes a regular file; true when it is gone. The removal looks at the item again as it
// acts and refuses a folder put in its place meanwhile; a read-only file goes too (on Windows
// its attribute is cleared first, as a user's own snapshot may carry it).
bool remove_regular_file(const std::filesystem::path& path) {
  if (!is_plain_file(path)) return false;
  return platform::remove_tree(path, platform::RemoveMode::NonFolderOnly).has_value();
}

// Removes the listed file of a snapshot and, for a ".snap" file, its legacy twin, which the
// next listing would otherwise bring back. True when the snapshot is gone.
bool remove_snapshot(const std::filesystem::path& path) {
  if (!remove_regular_file(path)) return false;
  if (path.extension() != ".snap") return true;
  std::filesystem::path twin = path;
  twin.replace_extension(".json");
  if (!platform::stat_path(twin, false)) return true;
  return remove_regular_file(twin);
}

uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

uint64_t prune_snapshots(uint64_t threshold_mb, const std::filesystem::path& dir) {
  constexpr uint64_t MIB = 1'048'576;
  const uint64_t threshold = threshold_mb > UINT64_MAX / MIB ? UINT64_MAX : threshold_mb * MIB;
  uint64_t pruned = 0;
  for (const std::string& key : list_snapshot_keys(dir)) {
    // Each file once, under the key of its own name.
    std::vector<SnapshotListEntry> list = list_snapshots_named(dir, key);
    std::reverse(list.begin(), list.end());
    // Whether or not the current one is deleted, its newer neighbour becomes current.
    for (size_t current = 0; current + 1 < list.size(); ++current) {
      auto older = snapshot_size_from_name(list[current].path);
      auto newer = snapshot_size_from_name(list[current + 1].path);
      if (older && newer && distance(*older, *newer) < threshold &&
          remove_snapshot(list[current].path)) {
        ++pruned;
      }
    }
  }
  return pruned;
}

uint64_t snapshots_dir_size(const std::filesystem::path& dir) {
  uint64_t total = 0;
  uint32_t hr = platform::list_directory(dir, [&](const platform::DirEntry& e) {
    if (e.kind != platform::EntryKind::Folder && !is_snapshot_write_temporary(e.name)) total += e.size;
  });
  return hr == 0 ? total : 0;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` begins the tail "{timestamp}_{size label}.snap" (or "{timestamp}.snap") of
// a snapshot file's name, cut anywhere after the timestamp's first digit.
bool begins_snapshot_name_tail(std::string_view text) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i > start;
  };
  auto rest_begins = [&](std::string_view tail) { return tail.starts_with(text.substr(i)); };
  if (!digits()) return false;
  if (i == text.size() || text[i] == '.') return rest_begins(".snap");
  if (text[i++] != '_') return false;
  if (i == text.size()) return true;
  if (!digits()) return false;
  if (i == text.size()) return true;
  if (text[i++] != 'D') return false;
  (void)digits();
  return rest_begins(".snap");
}

// Whether `target` names a file a save writes into the snapshot folder. A cut name is the
// head of a snapshot's: a key of at most MAX_FILE_KEY_BYTES, "_", then the tail cut anywhere.
bool is_snapshot_write_target(const TemporaryName& temporary) {
  std::string_view target = temporary.target;
  if (target == SNAPSHOT_ROOTS_FILE) return true;
  if (target.ends_with(".snap")) {
    auto name = parse_snapshot_stem(target.substr(0, target.size() - 5));
    if (name && !name->key.empty()) return true;
  }
  if (!temporary.cut) return false;
  for (size_t at = target.find('_', 1); at != std::string_view::npos && at <= MAX_FILE_KEY_BYTES;
       at = target.find('_', at + 1)) {
    if (begins_snapshot_name_tail(target.substr(at + 1))) return true;
  }
  return false;
}

}  // namespace

bool is_snapshot_write_temporary(std::string_view name) {
  auto temporary = temporary_target(name);
  return temporary && is_snapshot_write_target(*temporary);
}

size_t remove_stale_snapshot_temporaries(const std::filesystem::path& dir) {
  return remove_stale_temporaries(dir, is_snapshot_write_target);
}
