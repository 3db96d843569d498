// Whole-file reads and writes through a temporary file renamed over the target.
#include "snapshot/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

namespace {

// Turns an errno value into the system's message for it.
std::string errno_text(int err) { return std::generic_category().message(err); }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A name of its own per call, so that two threads writing the same target never share it.
std::filesystem::path temporary_name(const std::filesystem::path& target) {
  // Shared by all threads; fetch_add hands each call its own number, so names from one thread
  // within one clock tick still differ.
  static std::atomic<uint64_t> counter{0};
  uint64_t tag = std::hash<std::thread::id>{}(std::this_thread::get_id()) ^
                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The name sits in the target's own folder. For "config.txt" it looks like
  // "config.txt.tmp-<tag>-<count>", so the later rename stays within that folder.
  std::string name = target.filename().string() + ".tmp-" + std::to_string(tag % 1'000'000'007) +
                     "-" + std::to_string(counter.fetch_add(1));
  return target.parent_path() / name;
}

std::expected<void, std::string> write_all(const std::filesystem::path& path,
                                           std::span<const uint8_t> bytes) {
  // "x": exclusive, so an unexpected file of that name is never overwritten.
  std::FILE* raw = std::fopen(path.c_str(), "wbx");
  if (raw == nullptr) return std::unexpected(errno_text(errno));
  FilePtr file(raw);
  // Empty content skips fwrite and leaves an empty file.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), raw) != bytes.size()) {
    return std::unexpected(errno_text(errno));
  }
  if (std::fflush(raw) != 0) return std::unexpected(errno_text(errno));
  // The file is released so that fclose's own error is reported. On the earlier returns, FilePtr
  // closes the file and its result is ignored.
  if (std::fclose(file.release()) != 0) return std::unexpected(errno_text(errno));
  return {};
}

}  // namespace

std::expected<std::vector<uint8_t>, std::string> read_file_bytes(const std::filesystem::path& path) {
  std::FILE* raw = std::fopen(path.c_str(), "rb");
  if (raw == nullptr) return std::unexpected(errno_text(errno));
  FilePtr file(raw);
  std::vector<uint8_t> out;
  std::error_code ec;
  // The size only reserves space; if it cannot be read, the loop still reads everything.
  if (auto size = std::filesystem::file_size(path, ec); !ec) out.reserve(size);
  uint8_t buf[1 << 16];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, raw);
    out.insert(out.end(), buf, buf + n);
    // A short read means end of file or an error; ferror below tells them apart.
    if (n < sizeof buf) break;
  }
  if (std::ferror(raw)) return std::unexpected(errno_text(errno));
  return out;
}

std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target,
                                                      std::span<const uint8_t> bytes) {
  std::filesystem::path temp = temporary_name(target);
  auto written = write_all(temp, bytes);
  std::error_code ec;
  if (written) {
    // The rename replaces an existing target in one step, so readers see either the old content or
    // the new.
    std::filesystem::rename(temp, target, ec);
    if (!ec) return {};
    written = std::unexpected(ec.message());
  }
  // Reached after either failure; the temporary file is removed and any error from the removal
  // goes unreported.
  std::filesystem::remove(temp, ec);
  return written;
}
