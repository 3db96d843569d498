// A folder tree made in the temporary folder for one test.
#include "support/temp_tree.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/file_system.h"
#include "utils/path_text.h"

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>

#include <fstream>
#include <random>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The C++ library of MinGW makes no links (create_symlink fails, is_symlink is always false):
// the system is asked directly. A folder target gets a folder link.
void make_link(const std::filesystem::path& target, const std::filesystem::path& p) {
  std::error_code ec;
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // operator/ joins the target to the link's folder, as a relative link resolves. An absolute
  // target replaces the left side, so it is checked as it stands.
  if (std::filesystem::is_directory(p.parent_path() / target, ec)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  ::CreateSymbolicLinkW(p.c_str(), target.c_str(), flags);
  // Wine reports success and makes nothing: a test must not go on as if the link were there.
  DWORD attributes = ::GetFileAttributesW(p.c_str());
  // The link counts as made only if the item now exists and carries the reparse-point attribute.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    throw std::runtime_error("no link was made at " + utf8_from_path(p));
  }
}

// TempPlace is ignored here. Up to 100 random names are tried: create_directory returns false for
// a name that already exists, so a clash just moves on to the next name, and after 100 clashes the
// function throws.
std::filesystem::path make_unique_folder(TempPlace) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto p = base / ("zorvilane-test-" + std::to_string(random() % 1000000000));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) return p;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

void write_sized_file(const std::filesystem::path& p, uint64_t size) {
  {
    // The inner block closes the stream before resize_file opens the file again by name.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + utf8_from_path(p));
  }
  std::error_code ec;
  std::filesystem::resize_file(p, size, ec);
  if (ec) throw std::runtime_error("cannot size " + utf8_from_path(p));
}
#else
void make_link(const std::filesystem::path& target, const std::filesystem::path& p) {
  std::filesystem::create_symlink(target, p);
}

std::filesystem::path make_unique_folder(TempPlace place) {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  // The memory folder is used only when it can be written and entered. Otherwise the tree goes in
  // the temporary folder as usual.
  if (place == TempPlace::Memory && ::access("/dev/shm", W_OK | X_OK) == 0) base = "/dev/shm";
  std::string pattern = (base / "zorvilane-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place inside the buffer and makes the folder with mode 0700, so
  // pattern then holds the new folder's name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void write_sized_file(const std::filesystem::path& p, uint64_t size) {
  // O_TRUNC cuts an existing file to zero first. ftruncate then extends it with a hole, writing no
  // data, so a large size takes almost no space.
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + utf8_from_path(p));
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot size " + utf8_from_path(p));
  }
  ::close(fd);
}
#endif

}  // namespace

bool remove_test_tree(const std::filesystem::path& path) {
#ifdef _WIN32
  // Each failed try is followed by a check: a path that is gone with no error counts as removed.
  // Tries repeat until that happens or 10 seconds pass, yielding in between.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (platform::remove_tree(path)) return true;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
#else
  // If the platform removal fails, remove_all gets a second try. The result is true only if it
  // reported no error and the path no longer exists.
  if (platform::remove_tree(path)) return true;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return !ec && !std::filesystem::exists(path, ec);
#endif
}

// If make_unique_folder throws, no TempTree exists and its destructor never runs.
TempTree::TempTree(TempPlace place) : m_root(make_unique_folder(place)) {}

// A tree still held after the retries is left behind.
TempTree::~TempTree() { remove_test_tree(m_root); }

std::filesystem::path TempTree::dir(std::string_view rel) const {
  // rel is decoded from UTF-8 so non-ASCII names come out right on every system. rel must be
  // relative: an absolute path would replace m_root under operator/. create_directories accepts a
  // folder that already exists and throws on failure.
  auto p = m_root / path_from_utf8(rel);
  std::filesystem::create_directories(p);
  return p;
}

std::filesystem::path TempTree::file(std::string_view rel, uint64_t size) const {
  auto p = m_root / path_from_utf8(rel);
  std::filesystem::create_directories(p.parent_path());
  write_sized_file(p, size);
  return p;
}

std::filesystem::path TempTree::symlink(std::string_view rel,
                                        const std::filesystem::path& target) const {
  // The target is stored as given, not joined with the root. A relative target therefore resolves
  // from the link's own folder.
  auto p = m_root / path_from_utf8(rel);
  std::filesystem::create_directories(p.parent_path());
  make_link(target, p);
  return p;
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  // The self check stops a self-move from closing the handle it would then keep. Otherwise the
  // current handle is closed before the other's is taken, and the other is left at -1 so its
  // destructor closes nothing.
  if (this != &other) {
    close();
    m_native = other.m_native;
    other.m_native = -1;
  }
  return *this;
}

OpenFolder::~OpenFolder() { close(); }

#ifdef _WIN32
namespace {

// NtCreateFile relative to an open folder: Win32 has no call that makes an item by name in
// a folder handle, and full paths stop at the path limit under Wine.
HANDLE create_relative(intptr_t parent, std::string_view name, ACCESS_MASK access, ULONG options) {
  // UNICODE_STRING lengths are in bytes with no terminator, so "ab" gives Length 4. Buffer points
  // into wide, which outlives the call. FILE_CREATE fails on an existing name, and a negative
  // NTSTATUS means failure. Synchronous I/O options need SYNCHRONIZE access, which is why it is
  // always added.
  std::wstring wide = path_from_utf8(name).native();
  UNICODE_STRING uname;
  uname.Buffer = wide.data();
  uname.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  uname.MaximumLength = uname.Length;
  OBJECT_ATTRIBUTES attrs;
  InitializeObjectAttributes(&attrs, &uname, OBJ_CASE_INSENSITIVE, reinterpret_cast<HANDLE>(parent), nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE out = nullptr;
  NTSTATUS status = ::NtCreateFile(&out, access | SYNCHRONIZE, &attrs, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_CREATE,
                                   options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) throw std::runtime_error("cannot create " + std::string(name));
  return out;
}

}  // namespace

OpenFolder::OpenFolder(const std::filesystem::path& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. The add-file and
  // add-subfolder rights let the handle serve as the parent in create_relative.
  HANDLE h = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE |
                           FILE_ADD_SUBDIRECTORY | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + utf8_from_path(path));
  m_native = reinterpret_cast<intptr_t>(h);
}

void OpenFolder::close() {
  if (m_native != -1) ::CloseHandle(reinterpret_cast<HANDLE>(m_native));
  m_native = -1;
}

OpenFolder OpenFolder::make_folder(std::string_view name) const {
  HANDLE h = create_relative(m_native, name,
                             FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                             FILE_DIRECTORY_FILE);
  // The private constructor takes ownership of the new handle.
  return OpenFolder(reinterpret_cast<intptr_t>(h));
}

void OpenFolder::make_file(std::string_view name, uint64_t size) const {
  HANDLE h = create_relative(m_native, name, GENERIC_WRITE, FILE_NON_DIRECTORY_FILE);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  bool sized = ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end);
  ::CloseHandle(h);
  if (!sized) throw std::runtime_error("cannot size " + std::string(name));
}
#else
OpenFolder::OpenFolder(const std::filesystem::path& path)
    : m_native(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (m_native < 0) throw std::runtime_error("cannot open " + utf8_from_path(path));
}

void OpenFolder::close() {
  if (m_native >= 0) ::close(static_cast<int>(m_native));
  m_native = -1;
}

OpenFolder OpenFolder::make_folder(std::string_view name) const {
  std::string n(name);
  int dir = static_cast<int>(m_native);
  // A name that already exists fails mkdirat and throws. The folder is then opened by the same
  // name relative to this one.
  if (::mkdirat(dir, n.c_str(), 0755) != 0) throw std::runtime_error("cannot create " + n);
  int fd = ::openat(dir, n.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + n);
  return OpenFolder(static_cast<intptr_t>(fd));
}

void OpenFolder::make_file(std::string_view name, uint64_t size) const {
  std::string n(name);
  // O_EXCL makes an existing name fail instead of being truncated.
  int fd = ::openat(static_cast<int>(m_native), n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + n);
  bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  if (!sized) throw std::runtime_error("cannot size " + n);
}
#endif

// Trace with depth 3 and fork_every 2: "e" goes in root and in root/name/name, and "f" in each of
// the three chain folders, never in root. Each assignment closes the old folder, so at most two
// folders are open at once whatever the depth.
void make_chain(const std::filesystem::path& root, std::string_view name, size_t depth, size_t fork_every,
                uint64_t file_size) {
  OpenFolder dir(root);
  for (size_t i = 0; i < depth; ++i) {
    if (fork_every != 0 && i % fork_every == 0) dir.make_folder("e");
    dir = dir.make_folder(name);
    dir.make_file("f", file_size);
  }
}
