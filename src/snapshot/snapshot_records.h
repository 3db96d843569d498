// The snapshot records: what one scheduled scan of a folder leaves behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One row of per-folder totals; `rel_path` joins the components below the root with "\".
struct DirSizeEntry {
  std::string rel_path;
  uint64_t total_size = 0;
  uint64_t file_count = 0;

  bool operator==(const DirSizeEntry&) const = default;
};

// One kept file (only files at or above the snapshot file threshold are kept).
struct SnapFile {
  std::string name;
  uint64_t size = 0;
  std::optional<uint64_t> modified;  // Unix seconds

  bool operator==(const SnapFile&) const = default;
};

// One folder with its whole subtree, as separate records: the form a tree is written in by
// hand (tests, the legacy JSON reader). A snapshot holds its tree as a `SnapTree`.
struct SnapDir {
  std::string name;
  uint64_t size = 0;  // total over the subtree, as stored; never recomputed
  std::optional<uint64_t> modified;
  std::vector<SnapDir> children;  // scan order
  std::vector<SnapFile> files;    // kept own files, scan order

  bool operator==(const SnapDir&) const = default;
};

class SnapTree;

// A kept file of a `SnapTree`; the name lives in the tree.
struct SnapFileRef {
  std::string_view name;
  uint64_t size = 0;
  std::optional<uint64_t> modified;

  bool operator==(const SnapFileRef&) const = default;
  bool operator==(const SnapFile& f) const { return name == f.name && size == f.size && modified == f.modified; }
};

// Steps through the records of a `SnapTree` by index: `Step::next` gives the index after one,
// `Step::get` the reference to it.
template <class Step>
class SnapTreeIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = typename Step::Ref;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = typename Step::Ref;

  SnapTreeIterator() = default;
  SnapTreeIterator(const SnapTree* tree, uint32_t index) : m_tree(tree), m_index(index) {}
  reference operator*() const { return Step::get(*m_tree, m_index); }
  SnapTreeIterator& operator++() {
    m_index = Step::next(*m_tree, m_index);
    return *this;
  }
  SnapTreeIterator operator++(int) {
    SnapTreeIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const SnapTreeIterator&) const = default;

 private:
  const SnapTree* m_tree = nullptr;
  uint32_t m_index = 0;
};

// The kept files of one folder of a `SnapTree`, in scan order.
class SnapFiles {
 public:
  struct Step {
    using Ref = SnapFileRef;
    static SnapFileRef get(const SnapTree& tree, uint32_t index);
    static uint32_t next(const SnapTree&, uint32_t index) { return index + 1; }
  };
  using iterator = SnapTreeIterator<Step>;

  SnapFiles() = default;
  SnapFiles(const SnapTree* tree, uint32_t first, uint32_t count) : m_tree(tree), m_first(first), m_count(count) {}
  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  iterator begin() const { return {m_tree, m_first}; }
  iterator end() const { return {m_tree, m_first + m_count}; }
  SnapFileRef operator[](size_t i) const { return Step::get(*m_tree, m_first + static_cast<uint32_t>(i)); }
  SnapFileRef at(size_t i) const;
  bool operator==(const std::vector<SnapFile>& files) const;

 private:
  const SnapTree* m_tree = nullptr;
  uint32_t m_first = 0;
  uint32_t m_count = 0;
};

struct SnapDirRef;

// One list of folders of a `SnapTree` (the top level, or a folder's subfolders), in scan
// order. Stepping to the next folder skips the subtree of the one before.
class SnapDirs {
 public:
  struct Step {
    using Ref = SnapDirRef;
    static SnapDirRef get(const SnapTree& tree, uint32_t index);
    static uint32_t next(const SnapTree& tree, uint32_t index);
  };
  using iterator = SnapTreeIterator<Step>;

  SnapDirs() = default;
  SnapDirs(const SnapTree* tree, uint32_t first, uint32_t end, uint32_t count)
      : m_tree(tree), m_first(first), m_end(end), m_count(count) {}
  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  iterator begin() const { return {m_tree, m_first}; }
  iterator end() const { return {m_tree, m_end}; }
  // The `i`th folder of the list, found by stepping over the ones before it.
  SnapDirRef operator[](size_t i) const;
  SnapDirRef at(size_t i) const;

 private:
  const SnapTree* m_tree = nullptr;
  uint32_t m_first = 0;
  uint32_t m_end = 0;
  uint32_t m_count = 0;
};

// A folder of a `SnapTree` with its subtree; its texts and lists live in the tree.
struct SnapDirRef {
  std::string_view name;
  uint64_t size = 0;
  std::optional<uint64_t> modified;
  SnapDirs children;
  SnapFiles files;

  // The same folder and subtree as separate records.
  SnapDir to_snapdir() const;
};

// A snapshot's folder tree in three flat arrays: folders in tree order (each folder, then its
// subfolders' subtrees), kept files in runs of one folder each, and one buffer of names.
// A big tree is read in the order it lies in memory, at about 70 bytes a folder instead of
// the 160 separate records cost, so writing a million folders stays a linear pass.
// Built folder by folder with `open_folder`, `add_file` and `close_folder`; read through
// `SnapDirs` and `SnapDirRef`, which stay valid until the tree changes.
class SnapTree {
 public:
  // What a folder and a file both have: 24 bytes, the name in the tree's buffer.
  struct Record {
    uint64_t size = 0;
    uint64_t modified = 0;  // valid when `has_modified`
    uint32_t name_at = 0;
    uint32_t name_length : 31 = 0;
    uint32_t has_modified : 1 = 0;

    std::optional<uint64_t> time() const { return has_modified ? std::optional<uint64_t>(modified) : std::nullopt; }
  };
  // One folder. `end` is the index after its subtree's last folder.
  struct Folder : Record {
    uint32_t end = 0;
    uint32_t child_count = 0;
    uint32_t first_file = 0;
    uint32_t file_count = 0;
  };
  struct File : Record {};

  SnapTree() = default;
  // From separate records, for trees written by hand and legacy files.
  SnapTree(const std::vector<SnapDir>& dirs);  // NOLINT: implicit on purpose
  SnapTree(std::initializer_list<SnapDir> dirs) : SnapTree(std::vector<SnapDir>(dirs)) {}

  // The top-level folders.
  SnapDirs top() const { return {this, 0, static_cast<uint32_t>(m_folders.size()), m_top_count}; }
  SnapDirs::iterator begin() const { return top().begin(); }
  SnapDirs::iterator end() const { return top().end(); }
  size_t size() const { return m_top_count; }
  bool empty() const { return m_top_count == 0; }
  SnapDirRef operator[](size_t i) const;
  SnapDirRef at(size_t i) const { return (*this)[i]; }

  // Starts a folder inside the innermost open one, or at the top level when none is open.
  // Throws std::length_error past 4 Gi folders, files or bytes of names.
  void open_folder(std::string_view name, uint64_t size, std::optional<uint64_t> modified);
  // Adds a kept file to the innermost open folder. A folder's files are added together:
  // all before its first subfolder opens, or all after its last one closes.
  void add_file(std::string_view name, uint64_t size, std::optional<uint64_t> modified);
  void close_folder();
  // Appends `dir` with its whole subtree inside the innermost open folder, or at the top.
  void push_back(const SnapDir& dir);
  // Room for this many more folders, when the count is known ahead.
  void reserve(size_t folders) { m_folders.reserve(m_folders.size() + folders); }
  void clear();

  const std::vector<Folder>& folders() const { return m_folders; }
  const std::vector<File>& files() const { return m_files; }
  std::string_view name(const Record& r) const { return {m_names.data() + r.name_at, r.name_length}; }

  // Same folders and files, in the same order, with the same fields.
  bool operator==(const SnapTree& other) const;

 private:
  uint32_t keep_name(std::string_view name);
  void fill(Record& record, std::string_view name, uint64_t size, std::optional<uint64_t> modified);

  std::vector<Folder> m_folders;
  std::vector<File> m_files;
  std::string m_names;
  std::vector<uint32_t> m_open;  // the folders being built, outermost first
  uint32_t m_top_count = 0;
};

inline SnapFileRef SnapFiles::Step::get(const SnapTree& tree, uint32_t index) {
  const SnapTree::File& f = tree.files()[index];
  return {tree.name(f), f.size, f.time()};
}

inline SnapDirRef SnapDirs::Step::get(const SnapTree& tree, uint32_t index) {
  const SnapTree::Folder& f = tree.folders()[index];
  return {tree.name(f), f.size, f.time(), SnapDirs(&tree, index + 1, f.end, f.child_count), SnapFiles(&tree, f.first_file, f.file_count)};
}

inline uint32_t SnapDirs::Step::next(const SnapTree& tree, uint32_t index) { return tree.folders()[index].end; }

// One snapshot of one scanned root. Field order is the order of the stored formats.
struct DailySnapshot {
  std::string drive;  // the root's snapshot key
  uint64_t timestamp = 0;
  uint64_t total_size = 0;
  uint32_t skipped = 0;
  int32_t skipped_code = 0;  // HRESULT of the first folder that could not be opened
  std::vector<DirSizeEntry> entries;  // folders down to three levels below the root, pre-order
  SnapTree tree;                      // the root's subfolders; the root's own files are not kept

  bool operator==(const DailySnapshot&) const = default;
};

