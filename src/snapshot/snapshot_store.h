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

class SnapshotBodyVisitor;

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

// The longest key that begins a file name as it is: with "_", a 20-digit timestamp, "_", the
// longest size label and ".snap" the name stays within the 255-byte limit of file names.
inline constexpr size_t MAX_FILE_KEY_BYTES = 214;
// Legacy JSON files are read into a value tree first, about 20 times their size in memory:
// larger ones are refused rather than read.
inline constexpr uint64_t MAX_LEGACY_SNAPSHOT_BYTES = 32ull << 20;
// A larger binary file is refused before any of it is read.
inline constexpr uint64_t MAX_SNAPSHOT_FILE_BYTES = 4ull << 30;

// The key that names a scanned root on this platform (see the two forms below).
std::string snapshot_key_for_path(std::string_view root_path);

// The text the History tab shows for a key on this platform: the root path it was made from.
std::string snapshot_key_display_path(std::string_view key);

namespace win {
// The Windows key: "C" for a drive root, else the lower-cased path with its separators (and
// ":\") turned into "_". That file system ignores case, so folders differing only in case are
// one folder there. It was this platform's key too before keys kept case.
std::string snapshot_key_for_path(std::string_view root_path);
// The Windows form: "c" gives "C:\", "d_projects_foo" gives "D:\projects\foo", others as they are.
std::string snapshot_key_display_path(std::string_view key);
// `snapshot_file_key` on Windows.
std::string snapshot_file_key(std::string_view key);
}  // namespace win

namespace posix {
// The exact key of a POSIX path: case kept, trailing "/" dropped, "%", "_", ":" and "\"
// escaped as "%25", "%5F", "%3A" and "%5C", then every "/" turned into "_". Distinct folders
// get distinct keys, and the display form gives the path back.
std::string snapshot_key_for_path(std::string_view root_path);
// The path a key of an absolute path was made from; a shortened key shows its head and tail
// around "…". Keys of the old form (no escapes) read as before, every "_" a "/". A key that
// does not begin with "_" names no absolute path: it is shown by the Windows rule.
std::string snapshot_key_display_path(std::string_view key);
}  // namespace posix

// How a key begins its file names: lower-cased on Windows, and longer keys than
// MAX_FILE_KEY_BYTES cut to a head, "%~", a 16-digit hash of the whole key and a tail, so
// that the name of any root fits. Applied to its own result it changes nothing.
std::string snapshot_file_key(std::string_view key);

// The key to show a root by: `stored_key` (a loaded snapshot's `drive`) when it begins the
// same file names as `listed_key` and so restores what shortening took from a listed key,
// else `listed_key`.
std::string_view full_snapshot_key(std::string_view listed_key, std::string_view stored_key);

// A total size in GiB with two decimals (ties to even) and "D" for the point: "12D34".
std::string snapshot_size_label(uint64_t total_size);

// "{file key}_{timestamp}_{size label}.snap".
std::string snapshot_file_name(const DailySnapshot& snapshot);

// Takes a stem apart from the right; nothing when it has no timestamp after a "_".
std::optional<SnapshotName> parse_snapshot_stem(std::string_view stem);

// The distinct keys of the ".snap" and ".json" files in `dir`, sorted byte-wise. A missing or
// unreadable folder gives none. UI thread.
std::vector<std::string> list_snapshot_keys(const std::filesystem::path& dir);

// The snapshots of the root named by `key` in `dir`, newest first: the files that begin with
// its file key and, on POSIX systems, those written under the root's old key (lower case, no
// escapes), which may be shared with other roots. Regular files only. UI thread.
std::vector<SnapshotListEntry> list_snapshots(const std::filesystem::path& dir, std::string_view key);

// The snapshots whose names begin with exactly `file_key` (as `list_snapshot_keys` gives it),
// newest first: every file belongs to one such list. UI thread.
std::vector<SnapshotListEntry> list_snapshots_named(const std::filesystem::path& dir,
                                                    std::string_view file_key);

// The bytes a size label stands for: digits, "D", digits (GiB, truncated, saturating).
// Nothing for any other text, the bare digits of a timestamp among them.
std::optional<uint64_t> snapshot_size_from_label(std::string_view label);

// The size carried in a file name's size label, in bytes; nothing when the name has no
// readable label.
std::optional<uint64_t> snapshot_size_from_name(const std::filesystem::path& path);

// Reads one snapshot file: ".snap" as the binary body, read only as far as the body goes,
// anything else as the legacy JSON form (at most MAX_LEGACY_SNAPSHOT_BYTES), which is then also
// written beside it as ".snap" (failures of that are ignored). Either form is refused as "not a
// snapshot written by this program" as `read_snapshot_binary` says. Only a regular file is read,
// never through a final link, and no further than its size. Never throws. Any thread.
std::expected<DailySnapshot, std::string> load_snapshot(const std::filesystem::path& path);

// Loads like `load_snapshot`, with the same failures, but hands the folder rows and the tree
// to `visitor` instead of keeping them: the result holds the header fields only.
std::expected<DailySnapshot, std::string> visit_snapshot(const std::filesystem::path& path,
                                                         SnapshotBodyVisitor& visitor);
