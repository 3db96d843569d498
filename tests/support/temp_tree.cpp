// A folder tree made under mkdtemp for one test.
#include "support/temp_tree.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "platform/file_system.h"

TempTree::TempTree() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zorvilane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_root = pattern;
}

TempTree::~TempTree() {
  // Removed relative to open folders: trees deeper than the path limit go too.
  if (platform::remove_tree(m_root)) return;
  std::error_code ec;
  std::filesystem::remove_all(m_root, ec);
}

std::filesystem::path TempTree::dir(std::string_view rel) const {
  auto p = m_root / std::filesystem::path(std::string(rel));
  std::filesystem::create_directories(p);
  return p;
}

std::filesystem::path TempTree::file(std::string_view rel, uint64_t size) const {
  auto p = m_root / std::filesystem::path(std::string(rel));
  std::filesystem::create_directories(p.parent_path());
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + p.string());
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot size " + p.string());
  }
  ::close(fd);
  return p;
}

std::filesystem::path TempTree::symlink(std::string_view rel,
                                        const std::filesystem::path& target) const {
  auto p = m_root / std::filesystem::path(std::string(rel));
  std::filesystem::create_directories(p.parent_path());
  std::filesystem::create_symlink(target, p);
  return p;
}
