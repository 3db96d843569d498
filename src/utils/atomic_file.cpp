// Whole-file reads and writes through a temporary file renamed over the target.
#include "utils/atomic_file.h"

#include <fmt/format.h>

#include <fstream>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/windows/win32_files.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/child_path.h"
#include "platform/file_system.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace {

constexpr size_t MAX_NAME_BYTES = 255;

std::string errno_text(int err) { return std::generic_category().message(err); }

using platform::FsError;

// The error of a C runtime call that just failed: on Windows the system's own code behind it
// when the runtime kept one (its words are the ones a Windows user knows), else errno.
FsError runtime_error() {
#ifdef _WIN32
  if (_doserrno != 0) return platform::win32::fs_error(static_cast<uint32_t>(_doserrno));
#endif
  return FsError{errno != 0 ? errno : EIO};
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Removes the file `path`, never a folder; whether it was removed.
bool remove_file(const std::filesystem::path& path) {
#ifdef _WIN32
  return ::DeleteFileW(platform::win32::long_path(path).c_str()) != 0;
#else
  return ::unlink(path.c_str()) == 0;
#endif
}

// Opens an existing file for reading, in binary mode.
std::FILE* open_for_reading(const std::filesystem::path& path) {
#ifdef _WIN32
  // Every sharing mode, delete included: the C runtime's own open would refuse a writer's
  // rename over the file for as long as this read holds it, and lose that write.
  HANDLE h = ::CreateFileW(platform::win32::long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = platform::win32::errno_from_win32(::GetLastError());
    return nullptr;
  }
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, "rb");
  if (file == nullptr) ::_close(fd);
  return file;
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

// Creates a new file for writing, in binary mode; fails when anything of that name exists, so
// an unexpected file of that name is never overwritten.
std::expected<std::FILE*, FsError> create_for_writing(const std::filesystem::path& path) {
#ifdef _WIN32
  // Opened by the system itself, so that a failure keeps the system's own code.
  HANDLE h = ::CreateFileW(platform::win32::long_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return platform::win32::last_error();
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    FsError error = runtime_error();
    ::CloseHandle(h);
    return std::unexpected(error);
  }
  std::FILE* file = ::_fdopen(fd, "wb");
  if (file == nullptr) {
    FsError error = runtime_error();
    ::_close(fd);
    return std::unexpected(error);
  }
  // Only what fails from here on sets it again.
  _doserrno = 0;
  return file;
#else
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) return std::unexpected(FsError{errno});
  return file;
#endif
}

// A name of its own per call, so that two threads writing the same target never share it.
std::filesystem::path temporary_name(const std::filesystem::path& target) {
  static std::atomic<uint64_t> counter{0};
  uint64_t tag = std::hash<std::thread::id>{}(std::this_thread::get_id()) ^
                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string suffix = ".tmp-" + std::to_string(tag % 1'000'000'007) + "-" + std::to_string(counter.fetch_add(1));
  std::string name = utf8_from_path(target.filename());
  // A target whose name is near the 255-byte limit gets a shortened temporary name, cut
  // where a character begins.
  if (name.size() + suffix.size() > MAX_NAME_BYTES) {
    size_t keep = MAX_NAME_BYTES - suffix.size();
    while (keep > 0 && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return target.parent_path() / path_from_utf8(name + suffix);
}

// "<digits>-<digits>": the tail of a temporary name.
bool is_temporary_tail(std::string_view tail) {
  size_t dash = tail.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == tail.size()) return false;
  auto digits = [](std::string_view s) { return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }); };
  return digits(tail.substr(0, dash)) && digits(tail.substr(dash + 1));
}

// Asks the system to write the open file's data to the disk and waits until it did.
std::expected<void, FsError> flush_to_disk(std::FILE* file) {
#ifdef _WIN32
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  if (h == INVALID_HANDLE_VALUE || !::FlushFileBuffers(h)) return platform::win32::last_error();
#else
  int fd = ::fileno(file);
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return std::unexpected(FsError{errno});
  }
#endif
  return {};
}

#ifndef _WIN32
// Writes the folder's entries (a rename just made in it) to the disk, so that the new name
// survives a power cut. The rename already stands: a folder that cannot be flushed (some file
// systems refuse) changes nothing of the result.
void flush_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}
#endif

std::expected<void, FsError> write_all(const std::filesystem::path& path,
                                       const std::function<void(const ByteSink&)>& produce) {
  auto created = create_for_writing(path);
  if (!created) return std::unexpected(created.error());
  std::FILE* raw = *created;
  FilePtr file(raw);
  std::optional<FsError> failure;
  produce([&](std::span<const uint8_t> piece) {
    if (!failure && !piece.empty() && std::fwrite(piece.data(), 1, piece.size(), raw) != piece.size()) {
      failure = runtime_error();
    }
  });
  if (failure) return std::unexpected(*failure);
  if (std::fflush(raw) != 0) return std::unexpected(runtime_error());
  // On the disk before the rename: otherwise a power cut could leave the target's name on a
  // file whose content never reached the disk (empty, or torn).
  if (auto flushed = flush_to_disk(raw); !flushed) return flushed;
  if (std::fclose(file.release()) != 0) return std::unexpected(runtime_error());
  return {};
}

}  // namespace

std::optional<TemporaryName> temporary_target(std::string_view name) {
  constexpr std::string_view MARK = ".tmp-";
  size_t at = name.rfind(MARK);
  if (at == std::string_view::npos || at == 0 || !is_temporary_tail(name.substr(at + MARK.size()))) return std::nullopt;
  // A cut name was cut to the limit, less at most the 3 bytes of a character not cut through.
  return TemporaryName{name.substr(0, at), name.size() + 3 >= MAX_NAME_BYTES};
}

size_t remove_stale_temporaries(const std::filesystem::path& dir,
                                const std::function<bool(const TemporaryName&)>& is_target) {
  std::vector<std::string> stale;
  (void)platform::list_entries(dir, [&](const platform::FsEntry& entry) {
    // Only files we could have written: a link is no such file.
    if (entry.kind != platform::FsKind::File) return;
    auto temporary = temporary_target(entry.name);
    if (temporary && is_target(*temporary)) stale.emplace_back(entry.name);
  });
  size_t removed = 0;
  for (const std::string& name : stale) removed += remove_file(platform::child_path(dir, name)) ? 1 : 0;
  return removed;
}

size_t remove_stale_temporaries(const std::filesystem::path& target) {
  const std::string target_name = utf8_from_path(target.filename());
  return remove_stale_temporaries(target.parent_path(),
                                  [&](const TemporaryName& t) { return t.target == target_name; });
}

std::expected<std::vector<uint8_t>, std::string> read_file_bytes(const std::filesystem::path& path) {
  std::FILE* raw = open_for_reading(path);
  if (raw == nullptr) return std::unexpected(errno_text(errno));
  FilePtr file(raw);
  std::vector<uint8_t> out;
  if (auto status = platform::stat_path(path, true); status && status->kind == platform::FsKind::File) {
    out.reserve(status->size);
  }
  uint8_t buf[1 << 16];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, raw);
    out.insert(out.end(), buf, buf + n);
    if (n < sizeof buf) break;
  }
  if (std::ferror(raw)) return std::unexpected(errno_text(errno));
  return out;
}

namespace {

// Renames `from` over `to`, replacing it.
std::expected<void, FsError> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
  // Windows refuses to replace a file while anyone holds it open (a reader of this program, a
  // virus scanner, an indexer), even with delete sharing. Such holds are short: the rename is
  // tried again for up to about a second before the write fails. A read-only target fails at once.
  constexpr int ATTEMPTS = 1000;
  const std::wstring long_from = platform::win32::long_path(from);
  const std::wstring long_to = platform::win32::long_path(to);
  for (int attempt = 1;; ++attempt) {
    if (::MoveFileExW(long_from.c_str(), long_to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED || attempt == ATTEMPTS) return std::unexpected(platform::win32::fs_error(error));
    DWORD attributes = ::GetFileAttributesW(long_to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return std::unexpected(platform::win32::fs_error(error));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
#else
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(FsError{errno});
  flush_folder(to.parent_path());
  return {};
#endif
}

}  // namespace

namespace {

std::expected<void, FsError> replace_with(const std::filesystem::path& target,
                                          const std::function<void(const ByteSink&)>& produce) {
  std::filesystem::path temp = temporary_name(target);
  std::expected<void, FsError> written;
  try {
    written = write_all(temp, produce);
  } catch (...) {
    // Whatever stopped the content half made, the half-written file must not stay behind.
    remove_file(temp);
    throw;
  }
  if (written) {
    written = rename_over(temp, target);
    if (written) return {};
  }
  remove_file(temp);
  return written;
}

std::expected<void, std::string> with_text(std::expected<void, FsError> written) {
  if (!written) return std::unexpected(written.error().message());
  return {};
}

}  // namespace

std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target,
                                                      std::span<const uint8_t> bytes) {
  return with_text(replace_with(target, [&](const ByteSink& sink) { sink(bytes); }));
}

std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target,
                                                      const std::function<void(const ByteSink&)>& produce) {
  return with_text(replace_with(target, produce));
}

std::expected<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path) {
  auto status = platform::stat_path(path, true);
  if (!status && (status.error().code == ENOENT || status.error().code == ENOTDIR)) {
    return std::unexpected(ReadFailure::Missing);
  }
  if (!status || status->kind != platform::FsKind::File) return std::unexpected(ReadFailure::Unreadable);

#ifdef _WIN32
  // Through the same sharing open as every other read here.
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(ReadFailure::Unreadable);
  return std::string(bytes->begin(), bytes->end());
#else
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(ReadFailure::Unreadable);
  std::string bytes;
  char buf[16384];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) return std::unexpected(ReadFailure::Unreadable);
  return bytes;
#endif
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes) {
  auto written = write_file_replacing(
      target, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!written) {
    // The message reaches the status line: the path's names are isolated, each on the line.
    return std::unexpected(fmt::format("Could not write {}: {}", isolate_path_names(display_path(target)), written.error()));
  }
  return {};
}
