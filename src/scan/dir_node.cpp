// The size tree.
#include "scan/dir_node.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/child_path.h"
#include "platform/platform.h"
#include "scan/tree_memory.h"
#include "utils/item_path.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/thread.h"
#include "utils/utf8.h"

// When the HAS_TEXT bit is clear, the text is the raw name itself. When it is set, a 32-bit length
// and the text's bytes follow the raw name. They are read with memcpy because that spot need not
// be aligned for uint32_t.
std::string_view FolderPlace::text() const {
  std::string_view raw = raw_name();
  if ((m_raw_length & HAS_TEXT) == 0) return raw;
  uint32_t length = 0;
  std::memcpy(&length, bytes() + raw.size(), sizeof length);
  return {bytes() + raw.size() + sizeof length, length};
}

PlaceRef::PlaceRef(const PlaceRef& parent, std::string_view raw_name, std::string_view text) {
  // One allocation: the place, its raw name, and only when it differs its text with its length.
  bool has_text = text != raw_name;
  size_t bytes = sizeof(FolderPlace) + raw_name.size() + (has_text ? sizeof(uint32_t) + text.size() : 0);
  void* memory = tree_memory::allocate(bytes);
  if (memory == nullptr) throw std::bad_alloc();
  auto raw_length = static_cast<uint32_t>(raw_name.size());
  // The parent's reference is taken only after the allocation has succeeded. A throw above
  // therefore leaves the parent's count untouched, and the reference taken here is the one the new
  // place holds through its parent pointer.
  parent.acquire();
  auto* place = new (memory) FolderPlace(parent.m_place, raw_length | (has_text ? FolderPlace::HAS_TEXT : 0));
  char* out = reinterpret_cast<char*>(place + 1);
  std::memcpy(out, raw_name.data(), raw_name.size());
  if (has_text) {
    auto length = static_cast<uint32_t>(text.size());
    std::memcpy(out + raw_name.size(), &length, sizeof length);
    std::memcpy(out + raw_name.size() + sizeof length, text.data(), text.size());
  }
  m_place = place;
}

void PlaceRef::release(const FolderPlace* place) {
  // The loop runs only while a release drops a count to zero, which is when fetch_sub returns 1.
  // That place is then destroyed, and the reference it held on its parent is dropped next. The
  // loop stops at the first place someone still holds, and it walks up without recursing, however
  // deep the chain. acq_rel orders the other holders' earlier writes before the destruction.
  while (place != nullptr && place->m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    const FolderPlace* parent = place->m_parent;
    place->~FolderPlace();
    tree_memory::release(const_cast<FolderPlace*>(place));
    place = parent;
  }
}

std::filesystem::path place_path(const FolderPlace& place) {
#ifdef _WIN32
  // On Windows the text is WTF-8 and goes through `path_from_utf8`; elsewhere the bytes become the
  // path directly.
  return path_from_utf8(place_text(place));
#else
  return std::filesystem::path(place_text(place));
#endif
}

std::string place_text(const FolderPlace& place) {
  // Measured leaf first, then written from the end back: one string and no list of the places,
  // whatever the depth (the list of a deep chain's places would outweigh its text).
  size_t names = 0, names_bytes = 0;
  bool plain = true;  // no name below the root is empty or ends with a separator
  const FolderPlace* root = &place;
  for (; root->parent() != nullptr; root = root->parent()) {
    std::string_view name = root->raw_name();
    plain = plain && !name.empty() && !is_path_separator(name.back());
    names += 1;
    names_bytes += name.size();
  }
  std::string_view root_name = root->raw_name();
  if (!plain) {
    // Joined one by one, as `append_path_component` leaves out a separator after one.
    std::vector<const FolderPlace*> chain;
    for (const FolderPlace* p = &place; p != nullptr; p = p->parent()) chain.push_back(p);
    std::string text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) append_path_component(text, (*it)->raw_name());
    return text;
  }
  if (names == 0) return std::string(root_name);
  // The first name follows the root with a separator unless the root is empty or ends with one.
  bool root_separated = root_name.empty() || is_path_separator(root_name.back());
  // Take root "/data" with names "home" and "u". The root has no trailing separator, so total = 5
  // + 1 + 5 + (2 - 1) = 12, which is the length of "/data/home/u".
  size_t total = root_name.size() + (root_separated ? 0 : 1) + names_bytes + (names - 1);
  std::string text(total, '\0');
  size_t end = total;
  for (const FolderPlace* p = &place; p != root; p = p->parent()) {
    std::string_view name = p->raw_name();
    end -= name.size();
    std::memcpy(text.data() + end, name.data(), name.size());
    // A separator is written before every name except the first one, and before that one too when
    // the root lacks its own separator. At the end `end` equals the root's length, and the root is
    // copied into the space left at the front.
    if (p->parent() != root || !root_separated) text[--end] = PATH_SEPARATOR;
  }
  std::memcpy(text.data(), root_name.data(), root_name.size());
  return text;
}

// This checks whether `item_text` is the place's text plus `leaf`, without building that text in
// the common case. For "/data/home/u/f.txt" with leaf "f.txt", the names are removed from the end
// one at a time. After "f.txt", "u" and "home", the remainder is "/data/".
bool place_text_is(const FolderPlace& place, std::string_view leaf, std::string_view item_text) {
  auto plain = [](std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), is_path_separator);
  };
  // The names below the root, leaf first, are taken off the end of the text; each is joined to
  // the one before it by a single separator, as neither holds one.
  std::string_view rest = item_text;
  bool first = true;
  auto take = [&](std::string_view name) {
    if (!first) {
      if (rest.empty() || rest.back() != PATH_SEPARATOR) return false;
      rest.remove_suffix(1);
    }
    first = false;
    if (!rest.ends_with(name)) return false;
    rest.remove_suffix(name.size());
    return true;
  };
  auto whole_text_is = [&] {
    // A name that the joining would not keep apart: compared as the whole text is.
    std::string text = place_text(place);
    if (!leaf.empty()) append_path_component(text, leaf);
    return ItemPath::from_text(std::move(text)).text() == item_text;
  };
  if (!leaf.empty()) {
    if (!plain(leaf)) return whole_text_is();
    if (!take(leaf)) return false;
  }
  const FolderPlace* root = &place;
  for (; root->parent() != nullptr; root = root->parent()) {
    if (!plain(root->raw_name())) return whole_text_is();
    if (!take(root->raw_name())) return false;
  }
  // What is left is the root as the whole text spells it: with the separator that comes before
  // its first name, or alone.
  std::string root_text(root->raw_name());
  // If no name was taken (an empty leaf on a root place), the remainder must be the root's whole
  // text.
  if (first) return ItemPath::from_text(std::move(root_text)).text() == rest;
  // A one-letter placeholder is joined and then dropped, so the root is spelt with whatever
  // separator the joining puts after it. For "/data" this gives "/data/", which matches the
  // remainder in the example above.
  append_path_component(root_text, "x");
  std::string spelt = ItemPath::from_text(std::move(root_text)).text();
  spelt.pop_back();
  return spelt == rest;
}

std::filesystem::path FileRef::path() const {
  return platform::child_path(folder->path(), raw_name);
}

std::string FileRef::path_text() const {
  std::string text = place_text(folder->place());
  append_path_component(text, raw_name);
  return text;
}

// The entry carries the path, the display text as its name, the size and the time.
FileEntry FileRef::entry() const { return {path(), std::string(name), size, modified}; }

// One block holds the header, the records and then the name bytes. It comes from the pool first
// and from the heap when the pool gives nothing. `storage` records which, so that `release` frees
// it the matching way. The counts start at zero and the owner at null.
FileList::Block* FileList::make_exact(size_t record_capacity, size_t names_capacity) {
  size_t bytes = sizeof(Block) + record_capacity * sizeof(Record) + names_capacity;
  void* memory = tree_memory::allocate(bytes);
  Storage storage = memory != nullptr ? POOLED : HEAP;
  if (memory == nullptr) memory = ::operator new(bytes);
  return new (memory) Block{nullptr, 0, static_cast<uint32_t>(record_capacity), storage, 0,
                            static_cast<uint32_t>(names_capacity)};
}

// A copy is sized exactly, with no spare room. Its owner stays null until a DirNode sets it, so a
// list copied outside a node gives FileRefs with no folder.
FileList::FileList(const FileList& other) {
  if (other.empty()) return;
  m_data = make_exact(other.m_data->count, other.m_data->names_size);
  std::memcpy(m_data->records(), other.m_data->records(), other.m_data->count * sizeof(Record));
  std::memcpy(m_data->names(), other.m_data->names(), other.m_data->names_size);
  m_data->count = other.m_data->count;
  m_data->names_size = other.m_data->names_size;
}

// `i` must be below size(); nothing checks it. The high bits of raw_length carry the UNCOUNTED
// flag, so the length is masked before use. A text_length of 0 means the text is the raw name, and
// NO_TIME in `modified` becomes nullopt.
FileRef FileList::operator[](size_t i) const {
  const Record& r = m_data->records()[i];
  const char* names = m_data->names();
  const size_t raw_length = r.raw_length & LENGTH_MASK;
  std::string_view raw(names + r.name_offset, raw_length);
  std::string_view text =
      r.text_length == 0 ? raw : std::string_view(names + r.name_offset + raw_length, r.text_length);
  std::optional<int64_t> modified;
  if (r.modified != NO_TIME) modified = r.modified;
  return {m_data->owner, text, raw, r.size, modified, (r.raw_length & UNCOUNTED) == 0};
}

void FileList::mark_uncounted(size_t i) { m_data->records()[i].raw_length |= UNCOUNTED; }

// Display text is stored only for a name that is not valid UTF-8; otherwise text is empty and the
// raw name serves as the text. `out` is computed after `ensure`, because ensuring room can move
// the block. Name lengths are kept in 16 bits and the offset in 32 bits.
void FileList::add(std::string_view raw_name, uint64_t size, std::optional<int64_t> modified) {
  std::string text;
  if (!is_valid_utf8(raw_name)) text = bytes_as_text(raw_name);
  size_t names = m_data == nullptr ? 0 : m_data->names_size;
  ensure(this->size() + 1, names + raw_name.size() + text.size());
  Record r{size, modified.value_or(NO_TIME), static_cast<uint32_t>(names),
           static_cast<uint16_t>(raw_name.size()), static_cast<uint16_t>(text.size())};
  char* out = m_data->names() + names;
  std::memcpy(out, raw_name.data(), raw_name.size());
  std::memcpy(out + raw_name.size(), text.data(), text.size());
  m_data->records()[m_data->count++] = r;
  m_data->names_size = static_cast<uint32_t>(names + raw_name.size() + text.size());
}

void FileList::reserve(size_t files, size_t name_bytes) { ensure(files, name_bytes); }

void FileList::ensure(size_t records, size_t name_bytes) {
  size_t record_capacity = m_data == nullptr ? 0 : m_data->record_capacity;
  size_t names_capacity = m_data == nullptr ? 0 : m_data->names_capacity;
  if (records <= record_capacity && name_bytes <= names_capacity) return;
  // Each capacity grows independently, to the larger of the need and twice the old size. With room
  // for 4 records and 100 name bytes, a fifth record that needs 130 bytes of names gives 8 records
  // and 200 bytes, in one reallocation.
  if (records > record_capacity) record_capacity = std::max(records, record_capacity * 2);
  if (name_bytes > names_capacity) names_capacity = std::max(name_bytes, names_capacity * 2);
  reallocate(record_capacity, names_capacity);
}

void FileList::shrink_to_fit() {
  if (m_data == nullptr) return;
  if (m_data->count == 0) {
    release();
  } else if (m_data->record_capacity != m_data->count || m_data->names_capacity != m_data->names_size) {
    // A block at or above PAGES_FROM is still rounded up by `reallocate`, so the result can have
    // spare name bytes.
    reallocate(m_data->count, m_data->names_size);
  }
}

void FileList::clear() {
  if (m_data == nullptr) return;
  // Page blocks are given back at once; pooled and heap blocks keep their capacity for refilling.
  if (m_data->storage == PAGES) {
    release();
  } else {
    m_data->count = m_data->names_size = 0;
  }
}

void FileList::reallocate(size_t record_capacity, size_t names_capacity) {
  size_t bytes = sizeof(Block) + record_capacity * sizeof(Record) + names_capacity;
  void* memory = nullptr;
  Storage storage = HEAP;
  if (bytes >= PAGES_FROM) {
    // The rest of the block goes to the names.
    size_t block_bytes = std::bit_ceil(std::max(bytes, tree_memory::SCRATCH_BYTES));
    memory = block_bytes == tree_memory::SCRATCH_BYTES ? tree_memory::take_scratch()
                                                       : platform::allocate_aligned_block(block_bytes);
    if (memory != nullptr) {
      storage = PAGES;
      names_capacity += block_bytes - bytes;
    }
  }
  // This runs when the request is small or the page allocation fails; it takes the exact size,
  // with no slack added.
  if (memory == nullptr) memory = ::operator new(bytes);
  auto* block = new (memory) Block{nullptr, 0, static_cast<uint32_t>(record_capacity), storage, 0,
                                   static_cast<uint32_t>(names_capacity)};
  if (m_data != nullptr) {
    block->owner = m_data->owner;
    block->count = m_data->count;
    block->names_size = m_data->names_size;
    std::memcpy(block->records(), m_data->records(), m_data->count * sizeof(Record));
    std::memcpy(block->names(), m_data->names(), m_data->names_size);
    // The old block is freed only after its contents and owner have been copied, using the old
    // block's own storage kind.
    release();
  }
  m_data = block;
}

void FileList::release() {
  if (m_data == nullptr) return;
  switch (m_data->storage) {
    case POOLED:
      tree_memory::release(m_data);
      break;
    case PAGES:
      if (size_t bytes = sizeof(Block) + m_data->record_capacity * sizeof(Record) + m_data->names_capacity;
          bytes == tree_memory::SCRATCH_BYTES) {
        tree_memory::give_back_scratch(m_data);
      } else {
        platform::free_aligned_block(m_data, bytes);
      }
      break;
    default:
      ::operator delete(m_data);
      break;
  }
  m_data = nullptr;
}

// Only the block moves. The owner is the one `other` had, so the DirNode calls set_owner
// afterwards.
void FileList::take(FileList&& other) {
  if (this == &other) return;
  release();
  m_data = std::exchange(other.m_data, nullptr);
}

DirNode::DirNode(const std::filesystem::path& folder_path)
    : m_place(PlaceRef(), utf8_from_path(folder_path), path_name(folder_path)) {}

// The view of the temporary from `bytes_as_text` lasts to the end of this full-expression, which
// covers the PlaceRef constructor, and that constructor copies the bytes.
DirNode::DirNode(const DirNode& parent, std::string_view raw_name)
    : m_place(parent.m_place, raw_name, is_valid_utf8(raw_name) ? raw_name : std::string_view(bytes_as_text(raw_name))) {}

DirNode DirNode::empty_like(const DirNode& folder) { return DirNode(folder.m_place); }

std::filesystem::path DirNode::path() const { return place_path(*m_place); }

DirNode::DirNode(const DirNode& other)
    : children(other.children),
      files(other.files),
      total_size(other.total_size),
      file_count(other.file_count),
      dir_count(other.dir_count),
      m_place(other.m_place),
      m_modified(other.m_modified) {
  // The copied list starts with no owner, and FileRefs name the owner as their folder, so it must
  // point at this node.
  files.set_owner(this);
}

DirNode::DirNode(DirNode&& other) noexcept
    : children(std::move(other.children)),
      files(std::move(other.files)),
      total_size(other.total_size),
      file_count(other.file_count),
      dir_count(other.dir_count),
      m_place(other.m_place),
      m_modified(other.m_modified) {
  // The moved block still names the old node as its owner until this call.
  files.set_owner(this);
}

DirNode& DirNode::operator=(const DirNode& other) {
  if (this != &other) {
    DirNode copy(other);
    *this = std::move(copy);
  }
  return *this;
}

DirNode& DirNode::operator=(DirNode&& other) noexcept {
  m_place = other.m_place;
  m_modified = other.m_modified;
  children = std::move(other.children);
  files.take(std::move(other.files));
  files.set_owner(this);
  total_size = other.total_size;
  file_count = other.file_count;
  dir_count = other.dir_count;
  return *this;
}

DirNode::~DirNode() {
  // Children this node alone holds give up their own children to the loop before they go, so
  // that no destructor recurses. A child someone else still holds is only let go.
  if (children.empty()) return;
  std::vector<std::shared_ptr<const DirNode>> pending;
  auto take_all = [&pending](ChildList& list) {
    for (auto& child : list) pending.push_back(std::move(child));
    list.clear();
  };
  take_all(children);
  while (!pending.empty()) {
    std::shared_ptr<const DirNode> child = std::move(pending.back());
    pending.pop_back();
    // Sole owner, and every node is made non-const: safe to empty it.
    if (child.use_count() == 1 && !child->children.empty()) take_all(const_cast<DirNode&>(*child).children);
  }
}

DirNodePtr share_tree(DirNode tree) {
  // The deleter does not delete the root itself; it hands it to free_on_own_thread, which takes
  // ownership of it.
  return DirNodePtr(new DirNode(std::move(tree)),
                    [](const DirNode* root) { free_on_own_thread(std::unique_ptr<const DirNode>(root)); });
}

ChildList::ChildList(const ChildList& other) {
  // The children are shared, not copied: each shared_ptr copy adds a holder to the same node.
  reserve(other.m_size);
  for (const auto& child : other) push_back(child);
}

ChildList& ChildList::operator=(const ChildList& other) {
  if (this != &other) {
    ChildList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ChildList& ChildList::operator=(ChildList&& other) noexcept {
  if (this != &other) {
    clear();
    m_items = std::exchange(other.m_items, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
  }
  return *this;
}

ChildList::value_type* ChildList::allocate(size_t capacity) {
  const size_t bytes = capacity * sizeof(value_type);
  // Small arrays come from the tree pool and large ones from the heap. `free` tests the same bound
  // on the capacity, so it must be given the capacity the array was allocated with.
  void* p = bytes <= tree_memory::MAX_BYTES ? tree_memory::allocate(bytes) : ::operator new(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<value_type*>(p);
}

void ChildList::free(value_type* items, size_t capacity) noexcept {
  if (items == nullptr) return;
  if (capacity * sizeof(value_type) <= tree_memory::MAX_BYTES) {
    tree_memory::release(items);
  } else {
    ::operator delete(items);
  }
}

void ChildList::reserve(size_t count) {
  if (count <= m_capacity) return;
  // Capacity is kept in 32 bits, so a larger count is refused before anything moves.
  if (count > UINT32_MAX) throw std::length_error("ChildList");
  value_type* items = allocate(count);
  for (uint32_t i = 0; i < m_size; ++i) {
    new (items + i) value_type(std::move(m_items[i]));
    m_items[i].~value_type();
  }
  free(m_items, m_capacity);
  m_items = items;
  m_capacity = static_cast<uint32_t>(count);
}

void ChildList::push_back(value_type child) {
  // Capacity doubles from one: 1, 2, 4, 8. The doubling is done in size_t, so 2^31 becomes 2^32
  // and `reserve` refuses it, where 32-bit arithmetic would have wrapped it to 0.
  if (m_size == m_capacity) reserve(m_capacity == 0 ? 1 : size_t{m_capacity} * 2);
  new (m_items + m_size) value_type(std::move(child));
  ++m_size;
}

// Unlike std::vector, clearing also frees the array, so the destructor's lists give their memory
// back as they are emptied.
void ChildList::clear() noexcept {
  for (uint32_t i = 0; i < m_size; ++i) m_items[i].~value_type();
  free(m_items, m_capacity);
  m_items = nullptr;
  m_size = m_capacity = 0;
}

void DirNode::add_file(std::string_view raw_name, uint64_t size, std::optional<int64_t> time) {
  files.add(raw_name, size, time);
  // The first add creates the block with a null owner, so the owner is set after every add.
  files.set_owner(this);
  total_size += size;
  file_count += 1;
}

// Only the list is replaced; total_size and file_count are left as they were.
void DirNode::set_files(const FileList& list) {
  FileList copy(list);
  files.take(std::move(copy));
  files.set_owner(this);
}

void DirNode::add_child(std::shared_ptr<const DirNode> child) {
  total_size += child->total_size;
  file_count += child->file_count;
  // The child counts too: adding a child that holds 3 folders raises dir_count by 4.
  dir_count += child->dir_count + 1;
  children.push_back(std::move(child));
}

namespace {

// The last component of a path text, ignoring trailing separators and "." after them.
std::string_view last_component(std::string_view p) {
  // For "/a/b/./", the trailing '/' is removed first, then the "." after a separator, then the '/'
  // before it. The text is then "/a/b", and "b" is returned. A lone "/" is kept, and text with no
  // separator is returned whole.
  for (;;) {
    while (p.size() > 1 && is_path_separator(p.back())) p.remove_suffix(1);
    if (p.size() >= 2 && p.back() == '.' && is_path_separator(p[p.size() - 2])) {
      p.remove_suffix(1);
      continue;
    }
    break;
  }
  auto separator = std::find_if(p.rbegin(), p.rend(), is_path_separator);
  return p.substr(static_cast<size_t>(p.rend() - separator));
}

}  // namespace

std::optional<FileEntry> find_file_entry(const DirNode& root, const std::filesystem::path& path) {
  // Iterative depth-first walk: trees can be deeper than the UI thread's stack.
  const std::string path_text = utf8_from_path(path);
  std::string_view wanted = last_component(path_text);
  std::vector<const DirNode*> stack{&root};
  while (!stack.empty()) {
    const DirNode* node = stack.back();
    stack.pop_back();
    for (const FileRef f : node->files) {
      // The raw name is compared first, as a cheap filter, before the whole paths. The first match
      // in depth-first order wins.
      if (f.raw_name == wanted && paths_equal(f.path(), path)) return f.entry();
    }
    // Children are pushed in reverse so that they are popped, and searched, in list order.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      stack.push_back(it->get());
    }
  }
  return std::nullopt;
}
