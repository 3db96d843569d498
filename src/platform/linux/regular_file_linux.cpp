// Whole and header reads of regular files that a name in a folder the program lists points at.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/bounded_reader.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/linux/fd.h"

namespace platform {

namespace {

// The regular file at `path`, opened for reading, and the size it had; a file larger than
// `max_bytes` is refused (EFBIG) unless `cap` is set, which then cuts the size there.
struct OpenRegular {
  Fd fd;
  uint64_t size = 0;
};

std::expected<OpenRegular, FsError> open_regular(const std::filesystem::path& path, uint64_t max_bytes, bool cap) {
  // O_NONBLOCK: opening a fifo must not wait for a writer; fstat then refuses it. O_NOFOLLOW:
  // a link named like our file may point anywhere, /dev/zero included.
  OpenRegular file{Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW)), 0};
  if (!file.fd.valid()) return std::unexpected(FsError{errno});
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0) return std::unexpected(FsError{errno});
  if (!S_ISREG(st.st_mode)) return std::unexpected(FsError{EINVAL});
  file.size = static_cast<uint64_t>(st.st_size);
  if (file.size > max_bytes) {
    if (!cap) return std::unexpected(FsError{EFBIG});
    file.size = max_bytes;
  }
  return file;
}

// Fills `into` from the file, stopping early only at its end.
std::expected<size_t, FsError> read_fully(int fd, std::span<uint8_t> into) {
  size_t done = 0;
  while (done < into.size()) {
    ssize_t n = ::read(fd, into.data() + done, into.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(FsError{errno});
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// `max_bytes` at most; a larger file is refused unless only its head is wanted.
std::expected<std::vector<uint8_t>, FsError> read_regular(const std::filesystem::path& path, uint64_t max_bytes,
                                                          bool head_only) {
  auto file = open_regular(path, max_bytes, head_only);
  if (!file) return std::unexpected(file.error());
  size_t size = static_cast<size_t>(file->size);
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  // A snapshot of a drive is tens of megabytes, all of it written at once.
  if (size >= (size_t{4} << 20)) {
    advise_large_pages(bytes.data(), size);
    prefault_pages(bytes.data(), size);
  }
  bytes.resize(size);
  // No more than the size fstat gave: a file that grows meanwhile is cut there, one that
  // shrinks ends early.
  auto done = read_fully(file->fd.get(), bytes);
  if (!done) return std::unexpected(done.error());
  bytes.resize(*done);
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

std::expected<void, FsError> read_regular_file_with(const std::filesystem::path& path, uint64_t max_bytes,
                                                    const std::function<void(uint64_t size, const ReadNext& next)>& use) {
  auto file = open_regular(path, max_bytes, false);
  if (!file) return std::unexpected(file.error());
  uint64_t left = file->size;
  use(file->size, bounded_reader(left, [&](std::span<uint8_t> into) { return read_fully(file->fd.get(), into); }));
  return {};
}

}  // namespace platform
