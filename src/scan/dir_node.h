// The size tree: one DirNode per folder with its files, subfolders and subtree totals.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct DirNode;

// One file of a folder, complete with its path: the form handed out of the tree.
struct FileEntry {
  std::filesystem::path path;
  std::string name;  // as text (`bytes_as_text`)
  uint64_t size = 0;
  std::optional<int64_t> modified;  // Unix seconds, 0 for a time before 1970

  bool operator==(const FileEntry&) const = default;
};

// A file as stored in its folder, read in place. `folder` outlives the reference.
struct FileRef {
  const DirNode* folder = nullptr;
  std::string_view name;      // as text (`bytes_as_text`)
  std::string_view raw_name;  // the file system's own bytes
  uint64_t size = 0;
  std::optional<int64_t> modified;
  // False for a later name of a file with several names (hard links): it stays listed with
  // its size, but its bytes count under the file's first name in tree order, as in the
  // folder totals.
  bool counted = true;

  // The folder's path joined with the file's own name bytes, so the file stays reachable.
  std::filesystem::path path() const;
  // The same path as the program's text (`utf8_from_path`), made without a path object: a file
  // 100,000 folders deep costs a copy of its text, not a part per folder.
  std::string path_text() const;
  FileEntry entry() const;
};

// A folder's own files in enumeration order, stored compactly: the tree of a large disk holds
// millions of them, so each costs a fixed record plus its name bytes, and a folder's records
// and names share one allocation with the list's header.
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
  // Copies (exactly sized) and moves carry the files, never the owner: a list belongs to the
  // node holding it, which sets itself as the owner.
  FileList(const FileList& other);
  FileList(FileList&& other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {
    if (m_data != nullptr) m_data->owner = nullptr;
  }
  FileList& operator=(const FileList&) = delete;
  FileList& operator=(FileList&&) = delete;
  ~FileList() { release(); }

  size_t size() const { return m_data == nullptr ? 0 : m_data->count; }
  bool empty() const { return size() == 0; }
  FileRef operator[](size_t i) const;
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

  // Appends a file by its own name bytes; its text is derived from them (`bytes_as_text`).
  void add(std::string_view raw_name, uint64_t size, std::optional<int64_t> modified);
  // Marks file `i` as a name whose bytes count under another name (`FileRef::counted`).
  void mark_uncounted(size_t i);
  void reserve(size_t files, size_t name_bytes);
  void shrink_to_fit();
  // Empties the list, keeping its capacity unless the list had grown large: a list reused
  // folder after folder holds no more than an ordinary folder needs once it is done.
  void clear();

 private:
  friend struct DirNode;
  static constexpr int64_t NO_TIME = INT64_MIN;
  // A name is at most 255 characters on every system the scan reads, so the length leaves
  // the top bit of `Record::raw_length` free for the mark of a name counted elsewhere.
  static constexpr uint16_t UNCOUNTED = 0x8000;
  static constexpr uint16_t LENGTH_MASK = 0x7FFF;
  // A list growing past this size takes an aligned block of pages of its own.
  static constexpr size_t PAGES_FROM = 64 * 1024;

  // Where a block's memory comes from.
  enum Storage : uint32_t {
    HEAP = 0,
    POOLED = 1,  // carved out of `tree_memory`: exact lists, kept as long as their tree
    PAGES = 2,   // an aligned block of its own: a large list being filled, which takes its
                 // pages in a few large faults rather than one per 4 KiB
  };

  struct Record {
    uint64_t size;
    int64_t modified;    // NO_TIME when absent
    uint32_t name_offset;
    uint16_t raw_length;   // with UNCOUNTED set when the name's bytes count elsewhere
    uint16_t text_length;  // 0: the name bytes are already valid UTF-8 and are the text
  };
  // The one allocation: this header, `record_capacity` records, then the name bytes (raw
  // names, each followed by its text when that differs).
  struct Block {
    const DirNode* owner;
    uint32_t count;
    uint32_t record_capacity : 30;
    uint32_t storage : 2;  // a `Storage`
    uint32_t names_size;
    uint32_t names_capacity;

    Record* records() { return reinterpret_cast<Record*>(this + 1); }
    const Record* records() const { return reinterpret_cast<const Record*>(this + 1); }
    char* names() { return reinterpret_cast<char*>(records() + record_capacity); }
    const char* names() const { return reinterpret_cast<const char*>(records() + record_capacity); }
  };

  // Makes room for `records` records and `name_bytes` name bytes in all, growing geometrically.
  void ensure(size_t records, size_t name_bytes);
  void reallocate(size_t record_capacity, size_t names_capacity);
  // A new empty block for exactly this many records and name bytes, from `tree_memory` where
  // it fits there: exact lists stay as long as their tree.
  static Block* make_exact(size_t record_capacity, size_t names_capacity);
  void release();
  void take(FileList&& other);
  void set_owner(const DirNode* owner) {
    if (m_data != nullptr) m_data->owner = owner;
  }

  Block* m_data = nullptr;
};

// Where a folder sits: its own name bytes and its parent's place. A node and its children
// share their parents' places, so a folder costs its own name whatever its depth, and a node
// kept alone (by the node cache, a worker) still knows its whole path. Immutable once made,
// so any thread may read it; made and released only through `PlaceRef`.
class FolderPlace {
 public:
  FolderPlace(const FolderPlace&) = delete;
  FolderPlace& operator=(const FolderPlace&) = delete;

  // Null for a walk's root.
  const FolderPlace* parent() const { return m_parent; }
  // The folder's own name as the file system has it; the whole path for a root.
  std::string_view raw_name() const { return {bytes(), m_raw_length & LENGTH_MASK}; }
  // The name as text: the raw name's `bytes_as_text`, for a root its last component's.
  std::string_view text() const;

 private:
  friend class PlaceRef;
  static constexpr uint32_t HAS_TEXT = 0x80000000u;  // a text differing from the raw bytes follows them
  static constexpr uint32_t LENGTH_MASK = ~HAS_TEXT;

  FolderPlace(const FolderPlace* parent, uint32_t raw_length) : m_parent(parent), m_raw_length(raw_length) {}
  const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }

  const FolderPlace* m_parent;  // holds a reference
  mutable std::atomic<uint32_t> m_refs{1};
  uint32_t m_raw_length;
};

// A counted reference to a place; copies share it. Any thread.
class PlaceRef {
 public:
  PlaceRef() = default;
  // A new place named `raw_name` below `parent` (null for a root), shown as `text`.
  PlaceRef(const PlaceRef& parent, std::string_view raw_name, std::string_view text);
  PlaceRef(const PlaceRef& other) : m_place(other.m_place) { acquire(); }
  PlaceRef(PlaceRef&& other) noexcept : m_place(std::exchange(other.m_place, nullptr)) {}
  PlaceRef& operator=(PlaceRef other) noexcept {
    std::swap(m_place, other.m_place);
    return *this;
  }
  ~PlaceRef() { release(m_place); }

  const FolderPlace* get() const { return m_place; }
  const FolderPlace& operator*() const { return *m_place; }
  const FolderPlace* operator->() const { return m_place; }

 private:
  void acquire() const {
    if (m_place != nullptr) m_place->m_refs.fetch_add(1, std::memory_order_relaxed);
  }
  // Drops a reference; a place whose last one goes drops its parent's in turn, in a loop, so
  // that releasing the deepest place of a long chain needs no deep recursion.
  static void release(const FolderPlace* place);

  const FolderPlace* m_place = nullptr;
};

// A folder's subfolders in enumeration order, read like a vector of node pointers. The room
// for them is carved out of the tree's own blocks (`tree_memory`): a folder with a single
// subfolder, as every folder of a deep chain is, costs one pointer there and no allocation
// of its own.
class ChildList {
 public:
  using value_type = std::shared_ptr<const DirNode>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  ChildList() = default;
  ChildList(const ChildList& other);
  ChildList(ChildList&& other) noexcept
      : m_items(std::exchange(other.m_items, nullptr)),
        m_size(std::exchange(other.m_size, 0)),
        m_capacity(std::exchange(other.m_capacity, 0)) {}
  ChildList& operator=(const ChildList& other);
  ChildList& operator=(ChildList&& other) noexcept;
  ~ChildList() { clear(); }

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  const value_type& operator[](size_t i) const { return m_items[i]; }
  value_type& operator[](size_t i) { return m_items[i]; }
  const value_type& front() const { return m_items[0]; }
  const value_type& back() const { return m_items[m_size - 1]; }
  iterator begin() { return m_items; }
  iterator end() { return m_items + m_size; }
  const_iterator begin() const { return m_items; }
  const_iterator end() const { return m_items + m_size; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  // Appends a child; the room grows by doubling where it was not reserved.
  void push_back(value_type child);
  // Room for `count` children in all: a list filled to a known size takes exactly its room.
  void reserve(size_t count);
  // Lets every child go and gives the room back.
  void clear() noexcept;

 private:
  static value_type* allocate(size_t capacity);
  static void free(value_type* items, size_t capacity) noexcept;

  value_type* m_items = nullptr;
  uint32_t m_size = 0;
  uint32_t m_capacity = 0;
};

// One folder of the size tree. Built once by the scan (or by hand in the test mode), then
// shared read-only between threads through `std::shared_ptr<const DirNode>`. Kept small: a
// tree of deep, narrow folders holds one node per file.
struct DirNode {
  ChildList children;                                    // enumeration order
  FileList files;                                        // own files, enumeration order
  // Bytes of the own files and of every child's total, except that a walk counts a file with
  // several names once: its later names stay listed with their size but add nothing here.
  uint64_t total_size = 0;
  uint64_t file_count = 0;  // own files plus every child's, each name counted
  uint64_t dir_count = 0;  // every folder below this one, itself not counted

  // An empty folder node for a whole path (a walk's root, or a node made by hand): no files,
  // no children, zero totals, no time.
  explicit DirNode(const std::filesystem::path& folder_path);
  // An empty node for the folder named `raw_name` (the file system's own bytes) in `parent`.
  DirNode(const DirNode& parent, std::string_view raw_name);
  // An empty node for the folder of `folder`, sharing its place: a folder of a larger tree that
  // is walked again on its own keeps its way from that tree's root (`scan_directory`).
  static DirNode empty_like(const DirNode& folder);
  DirNode(const DirNode& other);
  DirNode(DirNode&& other) noexcept;
  DirNode& operator=(const DirNode& other);
  DirNode& operator=(DirNode&& other) noexcept;
  // Tears the subtree down in a loop: a tree can be deeper than any thread's stack.
  ~DirNode();

  // Last component as text (`bytes_as_text`); the whole path when there is none.
  std::string_view name() const { return m_place->text(); }
  // From the parent's entry (Unix seconds, 0 for a time before 1970); absent for a walk's root.
  std::optional<int64_t> modified() const {
    return m_modified == FileList::NO_TIME ? std::nullopt : std::optional<int64_t>(m_modified);
  }
  void set_modified(std::optional<int64_t> time) { m_modified = time.value_or(FileList::NO_TIME); }

  // The folder's whole path, built from the names of its ancestors: the root's path joined
  // with every name below it. Any thread.
  std::filesystem::path path() const;
  // The folder's own name as the file system has it; the whole path for a root.
  std::string_view raw_name() const { return m_place->raw_name(); }
  const FolderPlace& place() const { return *m_place; }

  // Appends an own file and adds it to the totals.
  void add_file(std::string_view raw_name, uint64_t size, std::optional<int64_t> modified);
  // Replaces the own files with an exactly sized copy of `list`; the totals are left alone.
  void set_files(const FileList& list);
  // Appends a child and adds its totals (and the child itself) to this node's.
  void add_child(std::shared_ptr<const DirNode> child);

 private:
  explicit DirNode(PlaceRef place) : m_place(std::move(place)) {}

  PlaceRef m_place;
  int64_t m_modified = FileList::NO_TIME;
};

// The whole path of a place: its root's path joined with the names below it.
std::filesystem::path place_path(const FolderPlace& place);
// The root of the walk that made `place`: the place of the folder the scan started from.
inline const FolderPlace& root_place(const FolderPlace& place) {
  const FolderPlace* p = &place;
  while (p->parent() != nullptr) p = p->parent();
  return *p;
}
// The same path as the text of its names' own bytes, joined: no path object splits it into
// its components, however deep it lies.
std::string place_text(const FolderPlace& place);
// Whether `item_text`, a path's text in the one spelling `ItemPath` gives it, is the path of
// `place`, with the name `leaf` after it when that is not empty. Compared name by name from the
// leaf up, in place: no text of a deep path is built, and a path that differs is mostly told
// apart by its last names.
bool place_text_is(const FolderPlace& place, std::string_view leaf, std::string_view item_text);

using DirNodePtr = std::shared_ptr<const DirNode>;

// A whole scanned tree, shared. Whoever lets go of it last, the window's thread included, the
// tree is freed on a thread of its own: millions of entries take tens of milliseconds.
DirNodePtr share_tree(DirNode tree);

// The first file of the tree, own files before those of children, whose path equals `path`.
std::optional<FileEntry> find_file_entry(const DirNode& node, const std::filesystem::path& path);
