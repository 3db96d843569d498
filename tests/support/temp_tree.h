// A folder tree made under mkdtemp for one test and removed afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

// Where a tree is made: in the temporary folder, or for trees of tens of thousands of folders
// on a file system in memory where the system has one (/dev/shm on Linux; elsewhere the
// temporary folder): removing that many folders from a disk can take minutes.
enum class TempPlace { Temp, Memory };

// Removes the tree at `path`, relative to open folders, so that trees deeper than the path limit
// go too. On Windows a worker a test started may still be finishing in it (a settings write
// renaming its temporary file into place), and Windows removes nothing held open: the removal is
// tried again for a few seconds. Never std::filesystem::remove_all there: MinGW's loops for ever
// on an item that goes away while it works. Whether nothing is left.
bool remove_test_tree(const std::filesystem::path& path);

class TempTree {
 public:
  explicit TempTree(TempPlace place = TempPlace::Temp);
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

// A folder held open, in which folders and files are made by name relative to it, never by
// full path: trees deeper than the system's path limit can be built. Failures throw.
class OpenFolder {
 public:
  explicit OpenFolder(const std::filesystem::path& path);
  ~OpenFolder();
  OpenFolder(OpenFolder&& other) noexcept : m_native(other.m_native) { other.m_native = -1; }
  OpenFolder& operator=(OpenFolder&& other) noexcept;

  // Makes the folder `name` in this one and returns it open.
  OpenFolder make_folder(std::string_view name) const;
  // Makes the file `name` of `size` bytes in this one.
  void make_file(std::string_view name, uint64_t size) const;

 private:
  explicit OpenFolder(intptr_t native) : m_native(native) {}
  void close();

  intptr_t m_native = -1;  // a descriptor on Linux, a HANDLE on Windows
};

// Makes a chain of `depth` folders named `name` below `root`, each holding a file "f" of
// `file_size` bytes, relative to open folders: its deepest paths may lie far past the path
// limit. With `fork_every` n, every nth folder of the chain (the root first) also holds an
// empty folder "e" beside the one that goes on; with 1, every one does: a comb, in which each
// level branches.
void make_chain(const std::filesystem::path& root, std::string_view name, size_t depth, size_t fork_every = 0,
                uint64_t file_size = 1);
