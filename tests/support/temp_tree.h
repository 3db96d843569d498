// A folder tree made under mkdtemp for one test and removed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return m_root; }

  // Creates a folder (with missing parents) below the root; returns its full path.
  std::filesystem::path dir(std::string_view rel) const;
  // Creates a file of `size` bytes (sparse), with missing parents; returns its full path.
  std::filesystem::path file(std::string_view rel, uint64_t size = 0) const;
  // Creates a symbolic link at `rel` pointing to `target`; returns its full path.
  std::filesystem::path symlink(std::string_view rel, const std::filesystem::path& target) const;

 private:
  std::filesystem::path m_root;
};
