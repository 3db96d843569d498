// Comparing two snapshots of one root, folder by folder and file by file.
#pragma once

#include <compare>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "snapshot/snapshot_records.h"
#include "utils/channel.h"
#include "utils/growing_array.h"

// A folder's path below the root as the rows hold it: its parent's path, "\", and its own
// last piece. A drive has millions of folders, and a deep one repeats every name above it, so
// no row keeps the whole text: it is built only where it is shown or written. The pieces
// live in the `texts` of the comparison that holds the row (a copied comparison shares them),
// or in a `RowPathStore` for rows built by hand. Comparisons go by the text.
class RowPath {
 public:
  struct Node {
    const Node* parent = nullptr;  // none at the top, and below an empty path
    const char* piece = nullptr;   // the text after the parent's and its "\"
    uint32_t length = 0;           // of the whole text
    uint32_t depth = 0;            // how many nodes lie above

    std::string_view piece_text() const { return {piece, length - (parent ? parent->length + 1 : 0)}; }
  };

  RowPath() = default;  // the empty path
  explicit RowPath(const Node* node) : m_node(node) {}

  const Node* node() const { return m_node; }
  size_t size() const { return m_node ? m_node->length : 0; }
  bool empty() const { return size() == 0; }
  // The whole text: names "\"-joined, each written by `snapshot_path_component`, so that a
  // name's own "\" and its bytes that are no UTF-8 are escapes (snapshot_names.h).
  std::string text() const;
  void append_to(std::string& out) const;
  // Whether the text holds no "\".
  bool is_top_level() const;
  // Whether the text is `folder`, "\" and a last name without "\".
  bool is_child_of(std::string_view folder) const;
  // Whether the text is `text` without its last `drop` bytes.
  bool starts_as(std::string_view text, size_t drop) const;

  bool operator==(std::string_view text) const { return size() == text.size() && starts_as(text, 0); }
  bool operator==(const RowPath& other) const;
  // Byte by byte, as the texts' own comparison orders them.
  std::strong_ordering operator<=>(const RowPath& other) const;

 private:
  const Node* m_node = nullptr;
};

std::ostream& operator<<(std::ostream& out, RowPath path);

// Paths for rows built by hand (tests, benchmarks): a text is split at each "\" into a
// folder below its parent's path, and a text given again gives the same path.
class RowPathStore {
 public:
  RowPathStore() = default;
  RowPathStore(const RowPathStore&) = delete;
  RowPathStore& operator=(const RowPathStore&) = delete;
  RowPath path(std::string_view text);

 private:
  std::deque<RowPath::Node> m_nodes;  // never moves what it holds
  std::deque<std::string> m_texts;
  std::unordered_map<std::string_view, const RowPath::Node*> m_known;
};

// One folder path known to either snapshot. "old" is the Older pick, "new" the Newer pick.
struct DirChange {
  std::optional<uint64_t> old_modified;  // none when the path is no folder of the old tree
  std::optional<uint64_t> new_modified;
  RowPath path;
  // The folder's own name: the last component of `path` with its escapes undone. It may hold
  // bytes that are no UTF-8, to be shown lossily. A view into the same storage as `path`'s.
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
  // The folder's `DirChange::path`. In a comparison's rows a path text has one node, so the
  // rows of one folder share it.
  RowPath dir_path;
  std::string name;  // the file's own name, which may hold bytes that are no UTF-8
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
  // What the rows' paths and names are read from; shared by copies, so a row stays readable
  // in any of them.
  std::shared_ptr<const void> texts;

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
  // Records a path like `insert`, but looks for an earlier folder of the same path only when
  // `finish` runs, which indexes all the records appended since at once, in a table made at
  // the size they need, each fetched some records ahead: a million inserts in a row would each
  // wait on memory. Returns the new record's index even when it repeats a path. It then
  // becomes an alias: the earlier folder takes its size and time as with `insert`, and the
  // alias is no row and no lookup finds it, but its text still reads as the path's, so that
  // folders can be recorded below it. Lookups see a record once `finish` ran.
  uint32_t append(uint32_t parent, std::string_view name, uint64_t size,
                  std::optional<uint64_t> modified, bool listed = true);
  // Indexes the records `append` left pending, in order, making aliases of repeated paths.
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

// The file rows of two trees, at every depth, matched by exact name; no folder rows.
SnapshotComparison diff_snapshot_trees(const SnapTree& new_tree, const SnapTree& old_tree, std::string_view prefix);

// Appends the file rows of one folder: changed and new files in the new list's order, then
// deleted files. The rows take `dir_path`, which must outlive them.
void diff_file_lists(const SnapFiles& new_files, const SnapFiles& old_files, RowPath dir_path,
                     std::vector<FileChange>& out);

// The text after the last "/" or "\"; empty when it ends in one.
std::string last_path_component(std::string_view path);

// The whole comparison of two loaded snapshots. Any thread.
SnapshotComparison compare_loaded_snapshots(const DailySnapshot& newer, const DailySnapshot& older);

// Thread body: loads both files side by side on the worker pool, compares them and sends one
// reply, Failed with the file and the reason when either cannot be loaded. A reply whose receiver is gone is dropped.
void compare_snapshots_worker(Sender<ComparisonReply> reply, std::filesystem::path new_path,
                              std::filesystem::path old_path);
