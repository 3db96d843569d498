// The size tree.
#include "scan/dir_node.h"

#include <algorithm>

#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/utf8.h"

std::filesystem::path place_path(const FolderPlace& place) {
  // Names are gathered leaf first and joined root first, in one string: no path object per
  // component, whatever the depth.
  std::vector<const FolderPlace*> chain;
  size_t length = 0;
  for (const FolderPlace* p = &place; p != nullptr; p = p->parent.get()) {
    chain.push_back(p);
    length += p->raw_name.size() + 1;
  }
  std::string text;
  text.reserve(length);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) append_path_component(text, (*it)->raw_name);
#ifdef _WIN32
  return path_from_utf8(text);
#else
  return std::filesystem::path(std::move(text));
#endif
}

std::filesystem::path FileRef::path() const {
  std::filesystem::path p = folder->path();
  p /= path_from_utf8(raw_name);
  return p;
}

FileEntry FileRef::entry() const { return {path(), std::string(name), size, modified}; }

FileRef FileList::operator[](size_t i) const {
  const Record& r = m_records[i];
  std::string_view all(m_names);
  std::string_view raw = all.substr(r.name_offset, r.raw_length);
  std::string_view text =
      r.text_length == 0 ? raw : all.substr(r.name_offset + r.raw_length, r.text_length);
  std::optional<int64_t> modified;
  if (r.modified != NO_TIME) modified = r.modified;
  return {m_owner, text, raw, r.size, modified};
}

void FileList::add(std::string_view raw_name, uint64_t size, std::optional<int64_t> modified) {
  Record r{size, modified.value_or(NO_TIME), static_cast<uint32_t>(m_names.size()),
           static_cast<uint16_t>(raw_name.size()), 0};
  m_names.append(raw_name);
  if (!is_valid_utf8(raw_name)) {
    std::string text = lossy_utf8(raw_name);
    r.text_length = static_cast<uint16_t>(text.size());
    m_names.append(text);
  }
  m_records.push_back(r);
}

void FileList::reserve(size_t files, size_t name_bytes) {
  m_records.reserve(files);
  m_names.reserve(name_bytes);
}

void FileList::shrink_to_fit() {
  m_records.shrink_to_fit();
  m_names.shrink_to_fit();
}

DirNode::DirNode(std::filesystem::path folder_path)
    : name(path_name(folder_path)),
      m_place(std::make_shared<const FolderPlace>(FolderPlace{nullptr, utf8_from_path(folder_path)})) {
  files.m_owner = this;
}

DirNode::DirNode(const DirNode& parent, std::string_view raw_name)
    : name(lossy_utf8(raw_name)),
      m_place(std::make_shared<const FolderPlace>(FolderPlace{parent.m_place, std::string(raw_name)})) {
  files.m_owner = this;
}

std::filesystem::path DirNode::path() const { return place_path(*m_place); }

DirNode::DirNode(const DirNode& other)
    : name(other.name),
      modified(other.modified),
      children(other.children),
      files(other.files),
      total_size(other.total_size),
      file_count(other.file_count),
      dir_count(other.dir_count),
      m_place(other.m_place) {
  files.m_owner = this;
}

DirNode::DirNode(DirNode&& other) noexcept
    : name(std::move(other.name)),
      modified(other.modified),
      children(std::move(other.children)),
      files(std::move(other.files)),
      total_size(other.total_size),
      file_count(other.file_count),
      dir_count(other.dir_count),
      m_place(other.m_place) {
  files.m_owner = this;
}

DirNode& DirNode::operator=(const DirNode& other) {
  if (this != &other) {
    DirNode copy(other);
    *this = std::move(copy);
  }
  return *this;
}

DirNode& DirNode::operator=(DirNode&& other) noexcept {
  name = std::move(other.name);
  m_place = other.m_place;
  modified = other.modified;
  children = std::move(other.children);
  files = std::move(other.files);
  files.m_owner = this;
  total_size = other.total_size;
  file_count = other.file_count;
  dir_count = other.dir_count;
  return *this;
}

void DirNode::add_file(std::string_view raw_name, uint64_t size, std::optional<int64_t> time) {
  files.add(raw_name, size, time);
  total_size += size;
  file_count += 1;
}

void DirNode::add_child(std::shared_ptr<const DirNode> child) {
  total_size += child->total_size;
  file_count += child->file_count;
  dir_count += child->dir_count + 1;
  children.push_back(std::move(child));
}

namespace {

// The last component of a path text, ignoring trailing separators and "." after them.
std::string_view last_component(std::string_view p) {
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
      if (f.raw_name == wanted && paths_equal(f.path(), path)) return f.entry();
    }
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      stack.push_back(it->get());
    }
  }
  return std::nullopt;
}
