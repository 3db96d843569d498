// Statistics of one folder subtree by file category and by extension, read from the size tree.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/dir_node.h"
#include "stats/file_category.h"

inline constexpr size_t TOP_ENTRY_LIMIT = 5;

// Where a file of the counted subtree lives: a folder of `CategoryStats::folders` and the
// file's index in that folder's files. The statistics hold files this way rather than as
// copies, so that a million-file subtree costs eight bytes per file.
struct CategoryFileRef {
  uint32_t folder = 0;
  uint32_t index = 0;

  bool operator==(const CategoryFileRef&) const = default;
};

// One file of the subtree, read through the tree the statistics keep alive. Valid as long as
// the `CategoryStats` that made it.
struct CategoryFile {
  const DirNode* folder = nullptr;  // the node whose files hold it
  std::string_view name;            // as text (`bytes_as_text`)
  std::string_view raw_name;        // the file system's own bytes
  uint64_t size = 0;
  std::optional<int64_t> modified;
  std::optional<std::string> extension;
  FileCategory category = FileCategory::Other;

  // The path of the folder node holding the file.
  std::filesystem::path dir() const { return folder->path(); }
  // The file's full path.
  std::filesystem::path path() const;
};

// The totals of one category's files that lie directly in one folder.
struct CategoryDir {
  std::filesystem::path path;
  uint64_t total_size = 0;
  uint64_t file_count = 0;

  bool operator==(const CategoryDir&) const = default;
};

// The totals of one extension key (none: the files without an extension).
struct ExtensionStat {
  std::optional<std::string> extension;
  uint64_t total_size = 0;
  uint64_t file_count = 0;
  float percent = 0;  // of the category's or the subtree's total, where the list is built

  bool operator==(const ExtensionStat&) const = default;
};

struct CategoryRecord {
  std::vector<CategoryFileRef> files;      // walk order
  std::vector<CategoryFileRef> top_files;  // at most TOP_ENTRY_LIMIT, largest first
  std::vector<CategoryDir> top_dirs;       // at most TOP_ENTRY_LIMIT, largest first
  std::vector<ExtensionStat> extensions;   // extension order, percent of `total_size`
  std::span<const std::string_view> extension_list;  // the category's row, empty for Other
  uint64_t total_size = 0;
  uint64_t file_count = 0;
  float percent = 0;  // of `CategoryStats::total_size`
  FileCategory category = FileCategory::Other;
};

struct CategoryStats {
  std::filesystem::path path;            // the counted node's path
  std::vector<CategoryRecord> categories;  // always eight, in id order
  std::vector<ExtensionStat> extensions;   // the whole subtree, extension order
  uint64_t total_size = 0;
  uint64_t total_files = 0;

  // The counted tree, kept alive for the file references, and its folders that hold files.
  DirNodePtr tree;
  std::vector<const DirNode*> folders;
  // Made with the statistics, so that searching millions of files never builds a path: per
  // folder of `folders`, the walk-order number of its first file (one more entry holds the
  // count of all files), and the texts `lowered_text` reads, kept in runs of folders: each
  // run's first folder, the run's texts one after another, and per folder where its text ends
  // in its run. None are kept where together they would pass a budget: in a very deep tree
  // every path repeats all the names above it.
  std::vector<uint32_t> folder_first;
  std::vector<uint32_t> lowered_piece_first;
  std::vector<std::string> lowered_pieces;
  std::vector<uint32_t> lowered_ends;
  // Per file (by `file_number`), its place in path order: made by the first list sorted
  // (`make_path_order`), not with the counting, and shared by copies of these statistics.
  struct PathOrder {
    std::once_flag made;
    std::atomic<bool> ready{false};  // set once `places` is made
    std::vector<uint32_t> places;
  };
  std::shared_ptr<PathOrder> path_order = std::make_shared<PathOrder>();

  CategoryFile file(CategoryFileRef ref) const;
  // A number per file of the statistics, from 0 up to the count of all files.
  size_t file_number(CategoryFileRef ref) const { return folder_first[ref.folder] + ref.index; }
  // The folder's path with ASCII letters lowered, ending in a separator: a kept text, or one
  // made in `scratch`.
  std::string_view lowered_text(uint32_t folder, std::string& scratch) const;
  // Makes the path order once; any thread, and several at once.
  void make_path_order() const;
  // Whether the path order is made: until then the first sorted list walks every folder.
  bool path_order_made() const { return path_order->ready.load(std::memory_order_acquire); }
  // The file's place in the order of all files' paths, compared component by component.
  // `make_path_order` must have run.
  uint32_t path_place(CategoryFileRef ref) const { return path_order->places[file_number(ref)]; }
};

// Counts the subtree of `node` by category and extension. Never touches the file system; a
// null node gives empty statistics. Walks with its own stack, so any depth is fine. Sizes add
// up as the folder totals do: a name the scan marked as not counted (a later hard link) counts
// as a file but adds no bytes.
CategoryStats compute_category_stats(DirNodePtr node);

// Appends the text a search looks for a query in: the folder's path with ASCII letters lowered,
// ending in a separator. Any thread.
void append_lowered_text(const DirNode& node, std::string& out);

// Path order of two files: each one's folder path followed by its own name bytes.
int compare_file_paths(const FileRef& a, const FileRef& b);
// Extension order: total descending; on ties the no-extension entry first, then by bytes.
bool extension_order_less(const ExtensionStat& a, const ExtensionStat& b);
// Path order: component by component, each compared by bytes; a prefix sorts first.
int compare_path_components(std::string_view a, std::string_view b);
