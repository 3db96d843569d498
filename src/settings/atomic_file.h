// Reading a small file whole, and replacing a file so that no reader ever sees it half written.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

enum class ReadFailure {
  Missing,     // nothing exists at the path
  Unreadable,  // something is there but is not a regular file or cannot be read
};

// The file's bytes. Any thread.
std::expected<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path);

// Writes `bytes` to a new temporary file in the target's folder and renames it over the target,
// so the target holds either its old content or the new one, never a torn mix. The folder must
// exist. On failure the temporary file is removed and the target is untouched. Any thread; two
// writers of the same target must be serialised by the caller if neither change may be lost.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes);
