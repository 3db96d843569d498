// The ".snap" body: little-endian fixed-width integers, 64-bit lengths, one-byte option tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "snapshot/snapshot_records.h"

// The whole body of `snapshot`, written into one buffer of exactly the final size. Any thread.
std::vector<uint8_t> write_snapshot_binary(const DailySnapshot& snapshot);

// Decodes a body; bytes after the tree are ignored. The error text names the cause: the data
// ended early, a text is not UTF-8, an option tag is neither 0 nor 1, or folders nest deeper
// than MAX_SNAPSHOT_DEPTH. Any thread.
std::expected<DailySnapshot, std::string> read_snapshot_binary(std::span<const uint8_t> bytes);

// Exact encoded size of a folder list, its count included.
size_t snapdir_list_binary_size(const std::vector<SnapDir>& dirs);

// Appends a folder list, its count included, at `out`; returns the position after it. The
// caller has room for `snapdir_list_binary_size` bytes.
uint8_t* write_snapdir_list_binary(const std::vector<SnapDir>& dirs, uint8_t* out);

// Cursor over the bytes of a body being decoded.
struct BinaryReader {
  std::span<const uint8_t> data;
  size_t pos = 0;

  size_t remaining() const { return data.size() - pos; }
};

// Reads one folder list at nesting `depth` (1 for the snapshot's `tree`) into `out`.
std::expected<void, std::string> read_snapdir_list_binary(BinaryReader& in, size_t depth,
                                                          std::vector<SnapDir>& out);
