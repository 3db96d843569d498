// The flat snapshot tree: building it and reading it back as records.
#include "snapshot/snapshot_records.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// Positions into the folder, file and name arrays are stored as uint32_t, so each array stays
// within this count.
constexpr uint64_t MAX_INDEX = std::numeric_limits<uint32_t>::max();
// The largest value the 31-bit `name_length` field holds.
constexpr uint64_t MAX_NAME_LENGTH = (uint64_t{1} << 31) - 1;

// `more` is tested first so that `limit - more` cannot wrap. For example, used 10, more 5 and
// limit 12 give 10 > 7, which throws.
void check_room(uint64_t used, uint64_t more, uint64_t limit) {
  if (more > limit || used > limit - more) throw std::length_error("snapshot tree too large");
}

}  // namespace

// An absent time is stored as the flag 0 and value 0, so `time()` rebuilds the optional from the
// flag alone.
void SnapTree::fill(Record& record, std::string_view name, uint64_t size, std::optional<uint64_t> modified) {
  record.size = size;
  record.has_modified = modified.has_value();
  record.modified = modified.value_or(0);
  record.name_at = keep_name(name);
  record.name_length = static_cast<uint32_t>(name.size());
}

// Every call appends, even for a name already in the buffer. The first check keeps `name_at` and
// the buffer's end within uint32_t; the second keeps the length within its 31-bit field.
uint32_t SnapTree::keep_name(std::string_view name) {
  check_room(m_names.size(), name.size(), MAX_INDEX);
  check_room(0, name.size(), MAX_NAME_LENGTH);
  auto at = static_cast<uint32_t>(m_names.size());
  m_names.append(name);
  return at;
}

// The limit one below MAX_INDEX keeps the folder count, and so every `end` written at close,
// inside uint32_t.
void SnapTree::open_folder(std::string_view name, uint64_t size, std::optional<uint64_t> modified) {
  check_room(m_folders.size(), 1, MAX_INDEX - 1);
  Folder f;
  fill(f, name, size, modified);
  // Set now so a folder that never gets a file still holds a valid empty run.
  f.first_file = static_cast<uint32_t>(m_files.size());
  if (m_open.empty()) {
    ++m_top_count;
  } else {
    ++m_folders[m_open.back()].child_count;
  }
  // The index is taken before the push, so it is the position the new folder takes.
  m_open.push_back(static_cast<uint32_t>(m_folders.size()));
  m_folders.push_back(f);
}

void SnapTree::add_file(std::string_view name, uint64_t size, std::optional<uint64_t> modified) {
  if (m_open.empty()) throw std::logic_error("snapshot file outside a folder");
  Folder& folder = m_folders[m_open.back()];
  // Subfolders may have added files since this folder opened, so the run starts at the first file
  // actually added. A later file must extend that run directly; a subfolder's files in between
  // make the test fail and throw.
  if (folder.file_count == 0) {
    folder.first_file = static_cast<uint32_t>(m_files.size());
  } else if (folder.first_file + folder.file_count != m_files.size()) {
    throw std::logic_error("snapshot files of one folder added apart");
  }
  check_room(m_files.size(), 1, MAX_INDEX);
  File file;
  fill(file, name, size, modified);
  m_files.push_back(file);
  ++folder.file_count;
}

void SnapTree::close_folder() {
  if (m_open.empty()) throw std::logic_error("no snapshot folder open");
  // `end` stays 0 while the folder is open; at close, the folder count is one past its last
  // descendant.
  m_folders[m_open.back()].end = static_cast<uint32_t>(m_folders.size());
  m_open.pop_back();
}

void SnapTree::push_back(const SnapDir& dir) {
  // An explicit stack: a tree written by hand may be deeper than a thread's stack.
  struct Step {
    const SnapDir* dir;
    size_t next_child;
  };
  std::vector<Step> stack{{&dir, 0}};
  open_folder(dir.name, dir.size, dir.modified);
  while (!stack.empty()) {
    // `top` is not used after the stack grows, since the push may move the vector's elements; the
    // next pass takes a fresh reference.
    Step& top = stack.back();
    if (top.next_child < top.dir->children.size()) {
      const SnapDir& child = top.dir->children[top.next_child++];
      open_folder(child.name, child.size, child.modified);
      stack.push_back({&child, 0});
      continue;
    }
    // Files are added only after every subfolder has closed, which fits `add_file`'s rule that a
    // folder's files come together.
    for (const SnapFile& f : top.dir->files) add_file(f.name, f.size, f.modified);
    close_folder();
    stack.pop_back();
  }
}

SnapTree::SnapTree(const std::vector<SnapDir>& dirs) {
  for (const SnapDir& d : dirs) push_back(d);
}

// Swapping in empty containers frees their memory, where `clear()` would keep the capacity. Any
// open folder is forgotten along with the rest.
void SnapTree::clear() {
  // Released, not kept: a cleared tree is a dropped snapshot's.
  std::exchange(m_folders, {});
  std::exchange(m_files, {});
  std::exchange(m_names, {});
  m_open.clear();
  m_top_count = 0;
}

SnapDirRef SnapTree::operator[](size_t i) const { return top()[i]; }

// Names are compared as text through each tree's own buffer, so equal trees may place names, and
// file runs, at different offsets.
bool SnapTree::operator==(const SnapTree& other) const {
  if (m_folders.size() != other.m_folders.size() || m_files.size() != other.m_files.size() ||
      m_top_count != other.m_top_count) {
    return false;
  }
  auto same = [&](const Record& a, const Record& b) {
    return a.size == b.size && a.time() == b.time() && name(a) == other.name(b);
  };
  for (size_t i = 0; i < m_folders.size(); ++i) {
    const Folder& a = m_folders[i];
    const Folder& b = other.m_folders[i];
    if (!same(a, b) || a.end != b.end || a.child_count != b.child_count || a.file_count != b.file_count) {
      return false;
    }
    for (uint32_t k = 0; k < a.file_count; ++k) {
      if (!same(m_files[a.first_file + k], other.m_files[b.first_file + k])) return false;
    }
  }
  return true;
}

// Each step jumps over a whole subtree through `end`, so the cost grows with `i`, not with the
// subtrees' size.
SnapDirRef SnapDirs::operator[](size_t i) const {
  if (i >= m_count) throw std::out_of_range("snapshot folder index out of range");
  auto it = begin();
  for (; i > 0; --i) ++it;
  return *it;
}

SnapFileRef SnapFiles::at(size_t i) const {
  if (i >= m_count) throw std::out_of_range("snapshot file index out of range");
  // Unlike `operator[]`, this checks the index first.
  return (*this)[i];
}

SnapDirRef SnapDirs::at(size_t i) const { return (*this)[i]; }

bool SnapFiles::operator==(const std::vector<SnapFile>& files) const {
  if (files.size() != m_count) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!((*this)[i] == files[i])) return false;
  }
  return true;
}

// Builds owning copies of every name, so the result outlives the tree.
SnapDir SnapDirRef::to_snapdir() const {
  SnapDir out{std::string(name), size, modified, {}, {}};
  out.children.reserve(children.size());
  for (SnapDirRef child : children) out.children.push_back(child.to_snapdir());
  out.files.reserve(files.size());
  for (SnapFileRef f : files) out.files.push_back({std::string(f.name), f.size, f.modified});
  return out;
}

// The sizes the memory figure in the header counts on.
static_assert(sizeof(SnapTree::Folder) == 40);
// Record is 8 + 8 + 4 + 4 = 24 bytes, and Folder adds four uint32_t fields for 40.
static_assert(sizeof(SnapTree::File) == 24);
