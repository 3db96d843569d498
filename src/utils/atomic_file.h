// Whole-file reads, and writes that replace a file so no reader ever sees it half written.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/byte_sink.h"

enum class ReadFailure {
  Missing,     // nothing exists at the path
  Unreadable,  // something is there but is not a regular file or cannot be read
};

// The file's bytes, telling a missing file from an unreadable one. Any thread.
std::expected<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path);

// The whole content of a file; the error is the system's description of the failure.
std::expected<std::vector<uint8_t>, std::string> read_file_bytes(const std::filesystem::path& path);

// Writes `bytes` to a new temporary file in the target's folder (named after the target,
// cut when long, with ".tmp-…" at its end, so it stays within 255 bytes and ends in neither
// ".snap" nor ".json" and no listing takes it), flushes it to the disk and renames it over
// `target` (on Linux the folder is flushed after the rename too): the target holds its old
// content or the new one, never a torn mix, also after a power cut. On failure the temporary
// file is removed and the system's error is returned as "{description} (os error {number})",
// on Windows in its own words and number. Any thread; two writers of one target must be
// serialised by the caller if neither change may be lost.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target,
                                                      std::span<const uint8_t> bytes);

// The same for content made piece by piece: `produce` hands each piece, in order, to the sink
// it is given. After a piece fails to be written the rest are dropped and the write fails.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target,
                                                      const std::function<void(const ByteSink&)>& produce);

// The name of the target a temporary file of the writes above was made for, when `name` is
// one ("{target}.tmp-{digits}-{digits}"): cut when that name was long, and `cut` then says it
// may be (the temporary's name is then within 3 bytes of the 255-byte limit).
struct TemporaryName {
  std::string_view target;
  bool cut = false;
};
std::optional<TemporaryName> temporary_target(std::string_view name);

// Removes the temporary files that writes into `dir` left when their process was killed
// mid-write: the regular files named as above whose target `is_target` accepts. Only where no
// write of such a target can be running, such as at start-up. Returns how many were removed.
// Any thread.
size_t remove_stale_temporaries(const std::filesystem::path& dir,
                                const std::function<bool(const TemporaryName&)>& is_target);

// The same for the writes of one `target`.
size_t remove_stale_temporaries(const std::filesystem::path& target);

// The same for text, with an error naming the target ("Could not write {}: {}").
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes);
