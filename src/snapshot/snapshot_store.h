// The snapshot store: the folder, the keys and file names, the listings and loading one file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/snapshot_records.h"

// One snapshot file of one key: the ".snap" file, or the ".json" file when no ".snap" file
// has the same stem.
struct SnapshotListEntry {
  uint64_t timestamp = 0;
  std::filesystem::path path;

  bool operator==(const SnapshotListEntry&) const = default;
};

// A snapshot file's stem taken apart from the right: "{key}_{timestamp}_{label}" or
// "{key}_{timestamp}". `label` is empty in the second form.
struct SnapshotName {
  std::string key;
  uint64_t timestamp = 0;
  std::string label;
};

// The default snapshot folder: "snapshots" in the application-data folder. Not created here.
std::filesystem::path snapshots_dir();

// The key that names a scanned root: "C" for a drive root, else the lower-cased path with
// its separators (and ":\") turned into "_"; "/" gives "_".
std::string snapshot_key_for_path(std::string_view root_path);

// The text the History tab shows for a key on this platform.
std::string snapshot_key_display_path(std::string_view key);

namespace win {
// The Windows form: "c" gives "C:\", "d_projects_foo" gives "D:\projects\foo", others as they are.
std::string snapshot_key_display_path(std::string_view key);
}  // namespace win

// A total size in GiB with two decimals (ties to even) and "D" for the point: "12D34".
std::string snapshot_size_label(uint64_t total_size);

// "{lower-cased key}_{timestamp}_{size label}.snap".
std::string snapshot_file_name(const DailySnapshot& snapshot);

// Takes a stem apart from the right; nothing when it has no timestamp after a "_".
std::optional<SnapshotName> parse_snapshot_stem(std::string_view stem);

// The distinct keys of the ".snap" and ".json" files in `dir`, sorted byte-wise. A missing or
// unreadable folder gives none. UI thread.
std::vector<std::string> list_snapshot_keys(const std::filesystem::path& dir);

// The snapshots of `key` in `dir`, newest first; a file counts only when the key parsed from
// its name equals the lower-cased `key`. UI thread.
std::vector<SnapshotListEntry> list_snapshots(const std::filesystem::path& dir, std::string_view key);

// The size carried in a file name's size label, in bytes; nothing when the name has no
// readable label.
std::optional<uint64_t> snapshot_size_from_name(const std::filesystem::path& path);

// Reads one snapshot file: ".snap" as the binary body, anything else as the legacy JSON form,
// which is then also written beside it as ".snap" (failures of that are ignored). The error
// text is never shown to the user. Any thread.
std::expected<DailySnapshot, std::string> load_snapshot(const std::filesystem::path& path);
