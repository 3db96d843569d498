// The ".snap" body: little-endian fixed-width integers, 64-bit lengths, one-byte option tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/snapshot_records.h"
#include "utils/byte_sink.h"

// The whole body of `snapshot`, handed to `sink` in order in pieces of a few hundred
// kilobytes at most: a drive's body is never held whole. Any thread.
void write_snapshot_binary(const DailySnapshot& snapshot, const ByteSink& sink);

// The whole body of `snapshot` in one buffer of exactly its size. Any thread.
std::vector<uint8_t> write_snapshot_binary(const DailySnapshot& snapshot);

// Hands the next bytes of a body into `into`: how many (fewer only at its end), or why they
// could not be read.
using SnapshotBodySource = std::function<std::expected<size_t, std::string>(std::span<uint8_t> into)>;

// Decodes a body, its folders nested at any depth; bytes after the tree are ignored. The error
// text names the cause: the data ended early, a text is not UTF-8, an option tag is neither
// 0 nor 1, or the body is not one this program writes ("not a snapshot written by this
// program"): its root's key is empty or its time 0 (a body of zeros), a folder holds two items
// of one name, or a body of no records at all has bytes after it. Any thread.
std::expected<DailySnapshot, std::string> read_snapshot_binary(std::span<const uint8_t> bytes);

// The same for a body of `size` bytes that `source` gives in order: only as many are asked for
// as the decoding reads, so the bytes after the tree, or after a header refused, are never read.
std::expected<DailySnapshot, std::string> read_snapshot_binary(uint64_t size, const SnapshotBodySource& source);

// The checks of `read_snapshot_binary` that loaded records must pass to be this program's:
// for snapshots read from another form. Any thread.
std::expected<void, std::string> check_snapshot_records(const DailySnapshot& snapshot);

// The header fields of a body (drive, timestamp, total size, skipped count and code) from
// its first bytes; the folder rows and the tree are neither read nor needed. The errors are
// those of `read_snapshot_binary` for these fields, the refused key and time included. Any thread.
std::expected<DailySnapshot, std::string> read_snapshot_binary_header(std::span<const uint8_t> head);

// The bytes a body's header fields take, from the drive text's length in its first 8 bytes;
// nothing when fewer are given. Any thread.
std::optional<uint64_t> snapshot_binary_header_size(std::span<const uint8_t> head);

// Receives the records of a body in stored order, for readers that keep less than the whole
// records: each folder opens, its subfolders follow, then its own files, then it closes.
// The texts point into the body and live only as long as it.
class SnapshotBodyVisitor {
 public:
  virtual ~SnapshotBodyVisitor() = default;
  virtual void entry(std::string_view rel_path, uint64_t total_size, uint64_t file_count) = 0;
  virtual void open_folder(std::string_view name, uint64_t size, std::optional<uint64_t> modified) = 0;
  virtual void file(std::string_view name, uint64_t size, std::optional<uint64_t> modified) = 0;
  virtual void close_folder() = 0;
};

// Decodes a body like `read_snapshot_binary`, with the same checks and errors, but hands the
// folder rows and the tree to `visitor`: the result holds the header fields only. After an
// error the visitor has seen part of the body. Any thread.
std::expected<DailySnapshot, std::string> visit_snapshot_binary(std::span<const uint8_t> bytes,
                                                                SnapshotBodyVisitor& visitor);
std::expected<DailySnapshot, std::string> visit_snapshot_binary(uint64_t size, const SnapshotBodySource& source,
                                                                SnapshotBodyVisitor& visitor);

// Hands folder rows and a folder tree of loaded records to `visitor` in the order a body
// stores them. Any thread.
void visit_snapshot_records(const std::vector<DirSizeEntry>& entries, const SnapTree& tree,
                            SnapshotBodyVisitor& visitor);

// Exact encoded size of a tree's top-level folder list, its count included.
size_t snapdir_list_binary_size(const SnapTree& tree);
