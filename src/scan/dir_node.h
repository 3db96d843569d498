// The size tree: one DirNode per folder with its files, subfolders and subtree totals.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DirNode;

// One file of a folder, complete with its path: the form handed out of the tree.
struct FileEntry {
  std::filesystem::path path;
  std::string name;  // lossy UTF-8
  uint64_t size = 0;
  std::optional<int64_t> modified;  // Unix seconds, 0 for a time before 1970

  bool operator==(const FileEntry&) const = default;
};

// A file as stored in its folder, read in place. `folder` outlives the reference.
struct FileRef {
  const DirNode* folder = nullptr;
  std::string_view name;      // lossy UTF-8 text, as shown
  std::string_view raw_name;  // the file system's own bytes
  uint64_t size = 0;
  std::optional<int64_t> modified;

  // The folder's path joined with the file's own name bytes, so the file stays reachable.
  std::filesystem::path path() const;
  FileEntry entry() const;
};

// A folder's own files in enumeration order, stored compactly: the tree of a large disk holds
// millions of them, so each costs a fixed record plus its name bytes.
class FileList {
 public:
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = FileRef;
    using difference_type = std::ptrdiff_t;
    using reference = FileRef;
    using pointer = void;

    Iterator() = default;
    Iterator(const FileList* list, size_t index) : m_list(list), m_index(index) {}
    FileRef operator*() const { return (*m_list)[m_index]; }
    FileRef operator[](difference_type n) const { return (*m_list)[m_index + n]; }
    Iterator& operator++() { ++m_index; return *this; }
    Iterator operator++(int) { auto old = *this; ++m_index; return old; }
    Iterator& operator--() { --m_index; return *this; }
    Iterator operator--(int) { auto old = *this; --m_index; return old; }
    Iterator& operator+=(difference_type n) { m_index += n; return *this; }
    Iterator& operator-=(difference_type n) { m_index -= n; return *this; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.m_index) - static_cast<difference_type>(b.m_index);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_index == b.m_index; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.m_index <=> b.m_index; }

   private:
    const FileList* m_list = nullptr;
    size_t m_index = 0;
  };

  FileList() = default;
  // Copies and moves carry the files, never the owner: a list belongs to the node holding it.
  FileList(const FileList& other) : m_records(other.m_records), m_names(other.m_names) {}
  FileList(FileList&& other) noexcept
      : m_records(std::move(other.m_records)), m_names(std::move(other.m_names)) {}
  FileList& operator=(const FileList& other) {
    m_records = other.m_records;
    m_names = other.m_names;
    return *this;
  }
  FileList& operator=(FileList&& other) noexcept {
    m_records = std::move(other.m_records);
    m_names = std::move(other.m_names);
    return *this;
  }

  size_t size() const { return m_records.size(); }
  bool empty() const { return m_records.empty(); }
  FileRef operator[](size_t i) const;
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, m_records.size()}; }

  // Appends a file by its own name bytes; the shown name is derived (lossily) from them.
  void add(std::string_view raw_name, uint64_t size, std::optional<int64_t> modified);
  void reserve(size_t files, size_t name_bytes);
  void shrink_to_fit();
  // Empties the list, keeping its capacity.
  void clear() {
    m_records.clear();
    m_names.clear();
  }

 private:
  friend struct DirNode;
  static constexpr int64_t NO_TIME = INT64_MIN;

  struct Record {
    uint64_t size;
    int64_t modified;    // NO_TIME when absent
    uint32_t name_offset;
    uint16_t raw_length;
    uint16_t text_length;  // 0: the name bytes are already valid UTF-8 and are the text
  };

  const DirNode* m_owner = nullptr;
  std::vector<Record> m_records;
  std::string m_names;  // raw names, each followed by its lossy text when that differs
};

// Where a folder sits: its own name bytes and its parent's place. A node and its children
// share their parents' places, so a folder costs its own name whatever its depth, and a node
// kept alone (by the node cache, a worker) still knows its whole path.
struct FolderPlace {
  std::shared_ptr<const FolderPlace> parent;  // null for a walk's root
  std::string raw_name;                       // the root's whole path
};

// One folder of the size tree. Built once by the scan (or by hand in the test mode), then
// shared read-only between threads through `std::shared_ptr<const DirNode>`.
struct DirNode {
  std::string name;  // last component, lossy UTF-8; the whole path when there is none
  std::optional<int64_t> modified;  // from the parent's entry; absent for a walk's root
  std::vector<std::shared_ptr<const DirNode>> children;  // enumeration order
  FileList files;                                        // own files, enumeration order
  // Bytes of the own files and of every child's total, except that a walk counts a file with
  // several names once: its later names stay listed with their size but add nothing here.
  uint64_t total_size = 0;
  uint64_t file_count = 0;  // own files plus every child's, each name counted
  uint64_t dir_count = 0;  // every folder below this one, itself not counted

  // An empty folder node for a whole path (a walk's root, or a node made by hand): no files,
  // no children, zero totals, no time.
  explicit DirNode(std::filesystem::path folder_path);
  // An empty node for the folder named `raw_name` (the file system's own bytes) in `parent`.
  DirNode(const DirNode& parent, std::string_view raw_name);
  DirNode(const DirNode& other);
  DirNode(DirNode&& other) noexcept;
  DirNode& operator=(const DirNode& other);
  DirNode& operator=(DirNode&& other) noexcept;
  ~DirNode() = default;

  // The folder's whole path, built from the names of its ancestors: the root's path joined
  // with every name below it. Any thread.
  std::filesystem::path path() const;
  // The folder's own name as the file system has it; the whole path for a root.
  std::string_view raw_name() const { return m_place->raw_name; }
  const std::shared_ptr<const FolderPlace>& place() const { return m_place; }

  // Appends an own file and adds it to the totals.
  void add_file(std::string_view raw_name, uint64_t size, std::optional<int64_t> modified);
  // Appends a child and adds its totals (and the child itself) to this node's.
  void add_child(std::shared_ptr<const DirNode> child);

  FileEntry file_entry(size_t index) const { return files[index].entry(); }

 private:
  std::shared_ptr<const FolderPlace> m_place;
};

// The whole path of a place: its root's path joined with the names below it.
std::filesystem::path place_path(const FolderPlace& place);

using DirNodePtr = std::shared_ptr<const DirNode>;

// The first file of the tree, own files before those of children, whose path equals `path`.
std::optional<FileEntry> find_file_entry(const DirNode& node, const std::filesystem::path& path);
