// The record of the folders that made each key's snapshots, kept beside them in the snapshot
// folder, and the name History gives a root by it.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The record's file in a snapshot folder. Its extension keeps it out of every snapshot listing.
inline constexpr std::string_view SNAPSHOT_ROOTS_FILE = "roots.txt";
// A larger file is not a record this program wrote: it is not read.
inline constexpr uint64_t MAX_SNAPSHOT_ROOTS_BYTES = 4ull << 20;

// The folders recorded for each file key (`snapshot_file_key`), in the form they were named
// in, each folder once. `earlier` holds the keys that had snapshots before their first record:
// the folder of those is not known.
struct SnapshotRoots {
  std::map<std::string, std::vector<std::string>, std::less<>> folders;
  std::map<std::string, bool, std::less<>> earlier;

  bool operator==(const SnapshotRoots&) const = default;
};

// The record of the snapshot folder `dir`. A missing, unreadable or foreign file is an empty
// record; lines that do not read are skipped. The record is taken as it reads: which of its
// folders fit their key is for `snapshot_root_name` to tell. UI thread or any other.
SnapshotRoots read_snapshot_roots(const std::filesystem::path& dir);

// Notes in the record of `dir` that `folder` (a root path as it was scanned) made snapshots
// of `key`; call it before the snapshot is written, so that snapshots already there without
// a record are noted as such. Rewrites the file whole (never torn) only when something is new.
// Writers in this process take turns; any thread. The error is the system's text.
std::expected<void, std::string> record_snapshot_root(const std::filesystem::path& dir, std::string_view key,
                                                      std::string_view folder);

// A root as History names it: the folder that made its snapshots, or, when that cannot be
// told, the key itself, which is no folder (`is_folder` false: nothing may open it).
struct RootName {
  std::string text;
  bool is_folder = false;

  bool operator==(const RootName&) const = default;
};

// The name of the root `key` on this platform. The record names it when all its folders are
// one folder; a recorded folder counts only when its own key (`snapshot_key_for_path`, under
// the same rules) is the key it is filed under, so a line naming another folder is as no line.
// Snapshots without a record (saved before there was one) are taken for their schedule entry
// when exactly one of `scheduled` has the key. A key that names one folder by itself (a drive;
// a POSIX key, which gives its path back) is named by it where neither says more. Anything
// else — no record and no single entry, or more than one folder — is the key.
// Favourites and folders merely open are never asked: a Windows key fits many folders.
RootName snapshot_root_name(std::string_view key, const SnapshotRoots& record,
                            const std::vector<std::string>& scheduled);

namespace win {
// The Windows rule, whatever the platform (the files may come from there): folders compare
// without case, as that file system does, and are shown in their display form.
RootName snapshot_root_name(std::string_view key, const SnapshotRoots& record,
                            const std::vector<std::string>& scheduled);
}  // namespace win

// The record's text and its reading, apart from the file. Every line of the text ends in a
// line break; in reading, a last line without one (a file cut short) and a field whose escape
// gives a NUL byte are skipped like any line that does not read.
std::string format_snapshot_roots(const SnapshotRoots& record);
SnapshotRoots parse_snapshot_roots(std::string_view text);
