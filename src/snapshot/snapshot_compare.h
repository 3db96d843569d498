// Comparing two snapshots of one root, folder by folder and file by file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "snapshot/snapshot_records.h"
#include "utils/channel.h"
#include "utils/growing_array.h"

// One folder path known to either snapshot. "old" is the Older pick, "new" the Newer pick.
// A drive has millions of folders, so the texts are views: into the `texts` of the comparison
// that holds the row (a copied comparison shares them), or into storage the maker of a
// hand-built row keeps alive.
struct DirChange {
  std::optional<uint64_t> old_modified;  // none when the path is no folder of the old tree
  std::optional<uint64_t> new_modified;
  // Below the root: the names "\"-joined, each written by `snapshot_path_component`, so that a
  // name's own "\" and its bytes that are no UTF-8 are escapes (snapshot_names.h).
  std::string_view path;
  // The folder's own name: the last component of `path` with its escapes undone. It may hold
  // bytes that are no UTF-8, to be shown lossily.
  std::string_view name;
  uint64_t old_size = 0;
  uint64_t new_size = 0;
  int64_t delta = 0;       // new_size - old_size, two's complement
  double delta_pct = 0.0;  // of old_size; 0 when old_size is 0

  bool operator==(const DirChange&) const = default;
};

// One kept file that differs (or is kept with size 0 on both sides).
struct FileChange {
  std::optional<uint64_t> old_modified;  // none for a new file
  std::optional<uint64_t> new_modified;  // none for a deleted file
  std::string dir_path;  // the folder's `DirChange::path`
  std::string name;      // the file's own name, which may hold bytes that are no UTF-8
  uint64_t old_size = 0;
  uint64_t new_size = 0;
  int64_t delta = 0;

  bool operator==(const FileChange&) const = default;
};

struct SnapshotComparison {
  std::vector<DirChange> dir_changes;    // by new_size, descending
  std::vector<FileChange> file_changes;  // by the magnitude of delta, descending
  int64_t total_delta = 0;
  double total_delta_pct = 0.0;
  // The folder rows' texts; shared by copies, so a row stays readable in any of them.
  std::shared_ptr<const char[]> texts;

  // Compares the rows and totals; where the texts are stored does not matter.
  bool operator==(const SnapshotComparison& other) const {
    return dir_changes == other.dir_changes && file_changes == other.file_changes &&
           total_delta == other.total_delta && total_delta_pct == other.total_delta_pct;
  }
};

// The one message of the comparison worker.
struct ComparisonReply {
  struct Loaded {
    // The header fields as loaded; their folder rows and trees are not kept (the comparison
    // holds all that is read of them), which halves the memory a drive's comparison takes.
    DailySnapshot new_snapshot;
    DailySnapshot old_snapshot;
    SnapshotComparison comparison;
  };
  // The first file that could not be loaded (the newer one when both fail) and why; no file
  // when the comparison itself failed.
  struct Failed {
    std::filesystem::path file;
    std::string reason;
  };

  std::variant<Loaded, Failed> value;
};

// Folder paths of one snapshot with their combined size (the tree's where it has the path,
// else the folder rows') and their last-write time from the tree. A drive holds millions of
// folders, so a path is kept as its parent's record plus its own name, never as a copy of
// the whole text; the names stay in the snapshot, which must outlive the map. Iteration is in
// first-insertion order, aliases included.
class SnapshotPathMap {
 public:
  static constexpr uint32_t NO_PARENT = UINT32_MAX;

  // Two maps of a million folders each are held at once, so the record is packed: the name
  // as a pointer and a length, the time's presence beside the listed flag.
  struct Folder {
    uint64_t hash_state = 0;  // running hash of the path text
    const char* name_data = nullptr;
    uint32_t name_length = 0;
    uint32_t parent = NO_PARENT;
    uint32_t text_length = 0;
    bool listed = true;  // false for a path prefix that is no folder, and for aliases
    bool has_modified = false;
    bool alias = false;  // repeats an earlier folder's path (see `append`)
    // The name holds no "/", "\" or escape (snapshot_names.h), so it is the path's last
    // component as shown.
    bool plain_name = true;
    uint64_t size = 0;
    uint64_t modified_value = 0;

    // The last piece of the text (a whole row path for rows).
    std::string_view name() const { return {name_data, name_length}; }
    std::optional<uint64_t> modified() const {
      return has_modified ? std::optional<uint64_t>(modified_value) : std::nullopt;
    }
  };

  // Room for `folders` paths without regrowth.
  void reserve(size_t folders);
  // Records `parent`'s path + "" + `name` (just `name` without a parent or below an empty
  // path); a later insert of the same path text replaces its size and time. Returns its index.
  uint32_t insert(uint32_t parent, std::string_view name, uint64_t size,
                  std::optional<uint64_t> modified, bool listed = true);
  // Records a path like `insert`, but looks for an earlier folder of the same path only a few
  // folders later, by when the part of the index it reads has been fetched: a million inserts
  // in a row would each wait on memory. Returns the new record's index even when it repeats a
  // path. It then becomes an alias: the earlier folder takes its size and time as with
  // `insert`, and the alias is no row and no lookup finds it, but its text still reads as the
  // path's, so that folders can be recorded below it. Lookups see a record once `finish` ran.
  uint32_t append(uint32_t parent, std::string_view name, uint64_t size,
                  std::optional<uint64_t> modified, bool listed = true);
  // Completes the checks `append` left pending.
  void finish();
  const Folder* find(std::string_view path) const;
  // The same path text in this map as `folder` of `other`.
  const Folder* find(const SnapshotPathMap& other, const Folder& folder) const;
  // Starts fetching the part of the index where `folder` of any map would be found.
  void prefetch(const Folder& folder) const;
  size_t index_of(const Folder* folder) const { return static_cast<size_t>(folder - m_folders.data()); }
  std::span<const Folder> folders() const { return m_folders.span(); }
  // Frees the lookup index once no more paths will be inserted or found; the folders and
  // their texts stay readable.
  void drop_index();
  // The whole path text of a folder.
  std::string text(const Folder& folder) const;
  void text_into(const Folder& folder, std::string& out) const;

 private:
  template <class Equal>
  const Folder* probe(uint64_t state, uint32_t length, Equal&& equal) const;
  // Whether `mine` of this map and `theirs` of `other` have the same path text; compared in
  // place, piece by piece from the end, without building either text.
  bool same_text(const Folder& mine, const SnapshotPathMap& other, const Folder& theirs) const;
  // Indexes record `i`, or makes it an alias of the earlier folder of its path, returned then.
  const Folder* settle(uint32_t i);
  void grow();

  GrowingArray<Folder> m_folders;
  uint32_t m_settled = 0;  // the records before this one are indexed or aliases
  std::vector<uint64_t> m_slots;  // 0 empty, else a hash tag and the folder's index + 1
};

// Appends the file rows of two trees, at every depth, matched by exact name.
void diff_snapshot_trees(const SnapTree& new_tree, const SnapTree& old_tree, std::string_view prefix,
                         std::vector<FileChange>& out);

// Appends the file rows of one folder: changed and new files in the new list's order, then
// deleted files.
void diff_file_lists(const SnapFiles& new_files, const SnapFiles& old_files, std::string_view dir_path,
                     std::vector<FileChange>& out);

// The text after the last "/" or "\"; empty when it ends in one.
std::string last_path_component(std::string_view path);

// The whole comparison of two loaded snapshots. Any thread.
SnapshotComparison compare_loaded_snapshots(const DailySnapshot& newer, const DailySnapshot& older);

// Thread body: loads both files side by side on the worker pool, compares them and sends one
// reply, Failed with the file and the reason when either cannot be loaded. A reply whose receiver is gone is dropped.
void compare_snapshots_worker(Sender<ComparisonReply> reply, std::filesystem::path new_path,
                              std::filesystem::path old_path);
