// Whole and header reads of regular files that a name in a folder the program lists points at.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/linux/fd.h"

namespace platform {

namespace {

// `max_bytes` at most; a larger file is refused unless only its head is wanted.
std::expected<std::vector<uint8_t>, FsError> read_regular(const std::filesystem::path& path, uint64_t max_bytes,
                                                          bool head_only) {
  // O_NONBLOCK: opening a fifo must not wait for a writer; fstat then refuses it. O_NOFOLLOW:
  // a link named like our file may point anywhere, /dev/zero included.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid()) return std::unexpected(FsError{errno});
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(FsError{errno});
  if (!S_ISREG(st.st_mode)) return std::unexpected(FsError{EINVAL});
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > max_bytes) {
    if (!head_only) return std::unexpected(FsError{EFBIG});
    size = max_bytes;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(size));
  // A snapshot of a drive is tens of megabytes, all of it written at once.
  if (size >= (uint64_t{4} << 20)) {
    advise_large_pages(bytes.data(), static_cast<size_t>(size));
    prefault_pages(bytes.data(), static_cast<size_t>(size));
  }
  bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  // No more than the size fstat gave: a file that grows meanwhile is cut there, one that
  // shrinks ends early.
  while (done < bytes.size()) {
    ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(FsError{errno});
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

std::expected<std::vector<uint8_t>, FsError> read_regular_file(const std::filesystem::path& path,
                                                                uint64_t max_bytes) {
  return read_regular(path, max_bytes, false);
}

std::expected<std::vector<uint8_t>, FsError> read_regular_file_head(const std::filesystem::path& path,
                                                                     uint64_t max_bytes) {
  return read_regular(path, max_bytes, true);
}

}  // namespace platform
