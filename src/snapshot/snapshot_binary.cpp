// The ".snap" body writer and reader.
#include "snapshot/snapshot_binary.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/platform.h"
#include "utils/utf8.h"

namespace {

// Room reserved up front per list before the data proves its count: about 1 MiB of records.
constexpr size_t RESERVE_ENTRIES = 26'214;
constexpr size_t RESERVE_FOLDERS = 10'922;
constexpr size_t RESERVE_FILES = 21'845;

// The fewest bytes one record takes in a body: its texts empty, its options absent, its
// lists empty.
constexpr uint64_t MIN_ENTRY_BYTES = 8 + 8 + 8;
constexpr uint64_t MIN_FOLDER_BYTES = 8 + 8 + 1 + 8 + 8;
constexpr uint64_t MIN_FILE_BYTES = 8 + 8 + 1;

const char* const END_OF_DATA = "snapshot data ended early";

template <class T>
uint8_t* put(uint8_t* out, T value) {
  if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
  std::memcpy(out, &value, sizeof value);
  return out + sizeof value;
}

uint8_t* put_text(uint8_t* out, const std::string& text) {
  out = put<uint64_t>(out, text.size());
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

uint8_t* put_option(uint8_t* out, const std::optional<uint64_t>& value) {
  if (!value) {
    *out = 0;
    return out + 1;
  }
  *out = 1;
  return put<uint64_t>(out + 1, *value);
}

size_t option_size(const std::optional<uint64_t>& value) { return value ? 9 : 1; }

size_t snapfile_list_size(const std::vector<SnapFile>& files) {
  size_t size = 8;
  for (const auto& f : files) size += 16 + f.name.size() + option_size(f.modified);
  return size;
}

size_t snapdir_size(const SnapDir& dir) {
  return 16 + dir.name.size() + option_size(dir.modified) + snapdir_list_binary_size(dir.children) +
         snapfile_list_size(dir.files);
}

uint8_t* write_snapdir(const SnapDir& dir, uint8_t* out) {
  out = put_text(out, dir.name);
  out = put<uint64_t>(out, dir.size);
  out = put_option(out, dir.modified);
  out = write_snapdir_list_binary(dir.children, out);
  out = put<uint64_t>(out, dir.files.size());
  for (const auto& f : dir.files) {
    out = put_text(out, f.name);
    out = put<uint64_t>(out, f.size);
    out = put_option(out, f.modified);
  }
  return out;
}

// Decoding steps share one error slot; each returns false once it is filled.
struct Decoder {
  BinaryReader& in;
  std::string error;
  // The bytes that records announced by the open lists, and not read yet, take at least. A
  // count is believed only as far as the bytes left beyond these can hold its records, so
  // the room reserved by all open lists together stays a small multiple of the body's size.
  uint64_t claimed = 0;

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  template <class T>
  bool get(T& value) {
    if (in.remaining() < sizeof(T)) return fail(END_OF_DATA);
    std::memcpy(&value, in.data.data() + in.pos, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
    in.pos += sizeof(T);
    return true;
  }

  bool get_text(std::string& text) {
    uint64_t len = 0;
    if (!get(len)) return false;
    if (len > in.remaining()) return fail(END_OF_DATA);
    std::string_view bytes(reinterpret_cast<const char*>(in.data.data() + in.pos),
                           static_cast<size_t>(len));
    if (!is_valid_utf8(bytes)) return fail("snapshot text is not valid UTF-8");
    text.assign(bytes);
    in.pos += bytes.size();
    return true;
  }

  bool get_option(std::optional<uint64_t>& value) {
    uint8_t tag = 0;
    if (!get(tag)) return false;
    if (tag == 0) {
      value.reset();
      return true;
    }
    if (tag != 1) return fail("invalid option tag " + std::to_string(tag) + " in snapshot data");
    uint64_t v = 0;
    if (!get(v)) return false;
    value = v;
    return true;
  }

  // Takes a list's count. A count whose records cannot fit in the bytes left (beyond those
  // already claimed) fails at once as the end of the data; otherwise the records claim their
  // bytes and room for at most `cap` of them is reserved.
  template <class T>
  bool claim(uint64_t count, std::vector<T>& list, uint64_t min_bytes, size_t cap) {
    if (claimed > in.remaining() || count > (in.remaining() - claimed) / min_bytes) return fail(END_OF_DATA);
    claimed += count * min_bytes;
    list.reserve(static_cast<size_t>(std::min<uint64_t>(count, cap)));
    return true;
  }

  // Starts one record of a claimed list: its claim is now being read.
  void take_claim(uint64_t min_bytes) { claimed -= min_bytes; }

  bool get_files(std::vector<SnapFile>& files) {
    uint64_t count = 0;
    if (!get(count) || !claim(count, files, MIN_FILE_BYTES, RESERVE_FILES)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      take_claim(MIN_FILE_BYTES);
      SnapFile& f = files.emplace_back();
      if (!get_text(f.name) || !get(f.size) || !get_option(f.modified)) return false;
    }
    return true;
  }

  bool get_dirs(std::vector<SnapDir>& dirs, size_t depth) {
    uint64_t count = 0;
    if (!get(count)) return false;
    if (count > 0 && depth > MAX_SNAPSHOT_DEPTH) {
      return fail("snapshot folders are nested more than " + std::to_string(MAX_SNAPSHOT_DEPTH) +
                  " levels deep");
    }
    if (!claim(count, dirs, MIN_FOLDER_BYTES, RESERVE_FOLDERS)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      take_claim(MIN_FOLDER_BYTES);
      SnapDir& d = dirs.emplace_back();
      if (!get_text(d.name) || !get(d.size) || !get_option(d.modified)) return false;
      if (!get_dirs(d.children, depth + 1) || !get_files(d.files)) return false;
    }
    return true;
  }

  bool get_entries(std::vector<DirSizeEntry>& entries) {
    uint64_t count = 0;
    if (!get(count) || !claim(count, entries, MIN_ENTRY_BYTES, RESERVE_ENTRIES)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      take_claim(MIN_ENTRY_BYTES);
      DirSizeEntry& e = entries.emplace_back();
      if (!get_text(e.rel_path) || !get(e.total_size) || !get(e.file_count)) return false;
    }
    return true;
  }
};

}  // namespace

size_t snapdir_list_binary_size(const std::vector<SnapDir>& dirs) {
  size_t size = 8;
  for (const auto& d : dirs) size += snapdir_size(d);
  return size;
}

uint8_t* write_snapdir_list_binary(const std::vector<SnapDir>& dirs, uint8_t* out) {
  out = put<uint64_t>(out, dirs.size());
  for (const auto& d : dirs) out = write_snapdir(d, out);
  return out;
}

std::vector<uint8_t> write_snapshot_binary(const DailySnapshot& s) {
  size_t size = 40 + s.drive.size() + snapdir_list_binary_size(s.tree);
  for (const auto& e : s.entries) size += 24 + e.rel_path.size();

  // A drive's body is tens of megabytes of fresh memory; faulting it in page by page was
  // about a quarter of the encoding time.
  std::vector<uint8_t> body;
  body.reserve(size);
  platform::prefer_huge_pages(body.data(), size);
  body.resize(size);
  uint8_t* out = body.data();
  out = put_text(out, s.drive);
  out = put<uint64_t>(out, s.timestamp);
  out = put<uint64_t>(out, s.total_size);
  out = put<uint32_t>(out, s.skipped);
  out = put<int32_t>(out, s.skipped_code);
  out = put<uint64_t>(out, s.entries.size());
  for (const auto& e : s.entries) {
    out = put_text(out, e.rel_path);
    out = put<uint64_t>(out, e.total_size);
    out = put<uint64_t>(out, e.file_count);
  }
  write_snapdir_list_binary(s.tree, out);
  return body;
}

std::expected<void, std::string> read_snapdir_list_binary(BinaryReader& in, size_t depth,
                                                          std::vector<SnapDir>& out) {
  try {
    Decoder d{in, {}};
    if (!d.get_dirs(out, depth)) return std::unexpected(std::move(d.error));
    return {};
  } catch (const std::exception& ex) {
    return std::unexpected(std::string("snapshot data could not be read: ") + ex.what());
  }
}

std::expected<DailySnapshot, std::string> read_snapshot_binary(std::span<const uint8_t> bytes) {
  // Decoding allocates only what the data bears out; should memory still run out, the body
  // fails like any other bad body.
  try {
    BinaryReader in{bytes, 0};
    Decoder d{in, {}};
    DailySnapshot s;
    bool ok = d.get_text(s.drive) && d.get(s.timestamp) && d.get(s.total_size) &&
              d.get(s.skipped) && d.get(s.skipped_code) && d.get_entries(s.entries) &&
              d.get_dirs(s.tree, 1);
    if (!ok) return std::unexpected(std::move(d.error));
    return s;
  } catch (const std::exception& ex) {
    return std::unexpected(std::string("snapshot data could not be read: ") + ex.what());
  }
}
