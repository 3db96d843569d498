// Whole-file reads and writes that never leave a torn file behind.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The whole content of a file; the error is the system's description of the failure.
std::expected<std::vector<uint8_t>, std::string> read_file_bytes(const std::filesystem::path& path);

// Writes `bytes` to a new temporary file in the target's folder (a name ending in neither
// ".snap" nor ".json", so no listing ever takes it) and renames it over `target`. On failure
// the temporary file is removed and the system's description of the error is returned; the
// target then holds its old content, or stays absent. Any thread.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target,
                                                      std::span<const uint8_t> bytes);
