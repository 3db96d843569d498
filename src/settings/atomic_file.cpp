// Whole-file reads and temp-file-and-rename writes.
#include "settings/atomic_file.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <random>
#include <system_error>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

// A name no other writer in this or another process picks: a random base per process plus a
// counter per call.
std::string temp_name_for(const fs::path& target) {
  // Drawn once per process from two random_device values, the first shifted high and the second
  // mixed in, so two processes writing one target at once are unlikely to share a base.
  static const uint64_t base = [] {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd();
  }();
  // Atomic, so threads writing in the same moment each take a different number.
  static std::atomic<uint64_t> counter{0};
  return fmt::format(".{}.{:016x}-{}.tmp", target.filename().string(), base, counter++);
}

std::string error_text(const fs::path& target, std::string_view what) {
  return fmt::format("Could not write {}: {}", target.string(), what);
}

}  // namespace

std::expected<std::string, ReadFailure> read_whole_file(const fs::path& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  // The type is checked before the error code, so a path that does not exist is Missing whatever
  // `ec` holds.
  if (st.type() == fs::file_type::not_found) return std::unexpected(ReadFailure::Missing);
  // status follows links, so a link to a regular file is read; a folder is Unreadable.
  if (ec || st.type() != fs::file_type::regular) return std::unexpected(ReadFailure::Unreadable);

  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(ReadFailure::Unreadable);
  std::string bytes;
  char buf[16384];
  // The last read stops short and fails, yet gcount keeps its bytes: a 20000-byte file comes in as
  // 16384 bytes, then 3616.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<size_t>(in.gcount()));
  }
  // Reaching the end sets failbit too, so only badbit marks a real read error.
  if (in.bad()) return std::unexpected(ReadFailure::Unreadable);
  return bytes;
}

std::expected<void, std::string> write_file_atomic(const fs::path& target, std::string_view bytes) {
  // A bare file name has no parent, so its temporary file goes to the current directory.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  fs::path temp;
  std::ofstream out;
  // A clash with a leftover temporary file is next to impossible; a few tries settle it.
  for (int attempt = 0; attempt < 4 && !out.is_open(); ++attempt) {
    temp = folder / temp_name_for(target);
    out.open(temp, std::ios::binary | std::ios::noreplace);
  }
  if (!out.is_open()) return std::unexpected(error_text(target, "cannot create a temporary file"));

  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  std::error_code ec;
  if (!out) {
    fs::remove(temp, ec);
    return std::unexpected(error_text(target, "writing failed"));
  }
  // The temporary file sits in the target's own folder, so the rename replaces the target in one
  // step.
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected(error_text(target, ec.message()));
  }
  return {};
}
