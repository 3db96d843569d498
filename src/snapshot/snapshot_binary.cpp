// The ".snap" body writer and reader.
#include "snapshot/snapshot_binary.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "utils/utf8.h"

namespace {

// Cursor over the bytes of a body being decoded: all of them in memory, or a window of them
// read from a source as the decoding asks for them.
struct BinaryReader {
  static constexpr size_t FIRST_PIECE = size_t{4} << 10;
  static constexpr size_t READ_PIECE = size_t{256} << 10;

  explicit BinaryReader(std::span<const uint8_t> bytes) : data(bytes) {}
  BinaryReader(uint64_t size, const SnapshotBodySource& from) : unread(size), source(&from) {}

  std::span<const uint8_t> data;  // the bytes at hand
  size_t pos = 0;
  // The body's bytes that the source has still to give, and the source; none for a body in memory.
  uint64_t unread = 0;
  const SnapshotBodySource* source = nullptr;
  uint64_t taken = 0;  // the bytes the source gave
  std::vector<uint8_t> window;
  std::string read_error;  // why the source failed, when it did

  uint64_t remaining() const { return data.size() - pos + unread; }

  // Whether `n` bytes from `pos` on are at hand, reading more (a piece at least) when the
  // source has them: the bytes at hand stay valid until the next call.
  bool have(size_t n) {
    size_t kept = data.size() - pos;
    if (kept >= n) return true;
    if (source == nullptr || n - kept > unread) return false;
    // Reads grow with what the body has given so far: a header that is refused costs a few
    // kilobytes, a drive's body pieces of READ_PIECE.
    size_t piece = static_cast<size_t>(std::clamp<uint64_t>(taken, FIRST_PIECE, READ_PIECE));
    size_t want = static_cast<size_t>(std::min<uint64_t>(kept + unread, std::max(n, piece)));
    if (window.size() < want) {
      std::vector<uint8_t> grown(want);
      if (kept > 0) std::memcpy(grown.data(), data.data() + pos, kept);
      window.swap(grown);
    } else if (kept > 0) {
      std::memmove(window.data(), data.data() + pos, kept);
    }
    size_t filled = kept;
    while (filled < want) {
      auto got = (*source)(std::span<uint8_t>(window.data() + filled, want - filled));
      if (!got) {
        read_error = std::move(got.error());
        unread = 0;
        break;
      }
      if (*got == 0) {
        unread = 0;  // the file ended before the size it had: it shrank meanwhile
        break;
      }
      filled += *got;
      unread -= *got;
      taken += *got;
    }
    data = std::span<const uint8_t>(window.data(), filled);
    pos = 0;
    return filled >= n;
  }
};

// The fewest bytes one record takes in a body: its texts empty, its options absent, its
// lists empty.
constexpr uint64_t MIN_ENTRY_BYTES = 8 + 8 + 8;
constexpr uint64_t MIN_FOLDER_BYTES = 8 + 8 + 1 + 8 + 8;
constexpr uint64_t MIN_FILE_BYTES = 8 + 8 + 1;

const char* const END_OF_DATA = "snapshot data ended early";
const char* const NOT_WRITTEN_HERE = "not a snapshot written by this program";

// The most a record's fields after its text take: a size and an option with its value, or a
// folder row's size and count.
constexpr size_t RECORD_TAIL_BYTES = 8 + 9;

size_t option_size(bool present) { return present ? 9 : 1; }

// Encodes into one small buffer that goes to the sink each time it fills, so a drive's body
// is never held whole: faulting in tens of megabytes of fresh memory cost as much as the
// encoding itself, and the file is written piece by piece anyway.
class BodyWriter {
 public:
  explicit BodyWriter(const ByteSink& sink) : m_sink(sink), m_piece(new uint8_t[PIECE]), m_at(m_piece.get()) {}

  template <class T>
  void put(T value) {
    room(sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
    std::memcpy(m_at, &value, sizeof value);
    m_at += sizeof value;
  }

  void text(std::string_view bytes) {
    put<uint64_t>(bytes.size());
    if (bytes.size() > PIECE / 4) {
      // A text this long goes out as it is, after what the buffer holds.
      flush();
      m_sink(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      return;
    }
    room(bytes.size());
    std::memcpy(m_at, bytes.data(), bytes.size());
    m_at += bytes.size();
  }

  void option(bool present, uint64_t value) {
    put<uint8_t>(present ? 1 : 0);
    if (present) put<uint64_t>(value);
  }

  void flush() {
    if (m_at != m_piece.get()) m_sink(std::span<const uint8_t>(m_piece.get(), m_at));
    m_at = m_piece.get();
  }

 private:
  static constexpr size_t PIECE = size_t{256} << 10;

  void room(size_t bytes) {
    if (static_cast<size_t>(m_piece.get() + PIECE - m_at) < bytes) flush();
  }

  const ByteSink& m_sink;
  std::unique_ptr<uint8_t[]> m_piece;
  uint8_t* m_at;
};

// Calls open(folder) as each folder of `tree` starts and close(folder) after its subtree, the
// order a body stores them in. The tree lies in memory in nearly that order (a folder's own
// files come after its subfolders' subtrees there too), so a big tree is read as it streams
// in. No recursion: a tree can be deeper than a thread's stack.
template <class Open, class Close>
void walk_in_body_order(const SnapTree& tree, const Open& open, const Close& close) {
  const auto& folders = tree.folders();
  std::vector<uint32_t> started;  // the folders whose subtree is being walked, outermost first
  for (uint32_t i = 0; i < folders.size(); ++i) {
    while (!started.empty() && folders[started.back()].end == i) {
      close(folders[started.back()]);
      started.pop_back();
    }
    open(folders[i]);
    started.push_back(i);
  }
  while (!started.empty()) {
    close(folders[started.back()]);
    started.pop_back();
  }
}

// Appends the whole tree, its top-level count included.
void write_snapdir_list_binary(const SnapTree& tree, BodyWriter& out) {
  out.put<uint64_t>(tree.size());
  walk_in_body_order(
      tree,
      [&](const SnapTree::Folder& f) {
        // Folders and names are read in address order; asking a few lines ahead keeps the
        // stream going across page boundaries, where the hardware stops following it.
        // Only a hint: nothing is read there, even past the end.
        __builtin_prefetch(reinterpret_cast<const char*>(&f) + 640);
        __builtin_prefetch(tree.name(f).data() + 640);
        out.text(tree.name(f));
        out.put<uint64_t>(f.size);
        out.option(f.has_modified, f.modified);
        out.put<uint64_t>(f.child_count);
      },
      [&](const SnapTree::Folder& f) {
        out.put<uint64_t>(f.file_count);
        for (uint32_t i = f.first_file; i < f.first_file + f.file_count; ++i) {
          const SnapTree::File& file = tree.files()[i];
          out.text(tree.name(file));
          out.put<uint64_t>(file.size);
          out.option(file.has_modified, file.modified);
        }
      });
}

// Whether a name repeated in one folder may be of this program: earlier builds wrote every
// byte of a name that was no UTF-8 as U+FFFD, which made distinct names one text.
bool may_repeat(std::string_view name) { return name.find("\xEF\xBF\xBD") != std::string_view::npos; }

// The names of the items of each open list of a tree: the top folders', and each open
// folder's (its subfolders', then its files'). No file system holds two items of one name in
// one folder, so no scan writes them (but see `may_repeat`); a tree that does would compare a
// folder against itself.
class SiblingNames {
 public:
  void open_list() {
    if (m_depth == m_lists.size()) m_lists.emplace_back();
    m_lists[m_depth].bytes.clear();
    m_lists[m_depth].ends.clear();
    ++m_depth;
  }

  // Adds a name to the innermost open list.
  void add(std::string_view name) {
    List& list = m_lists[m_depth - 1];
    list.bytes.append(name);
    list.ends.push_back(list.bytes.size());
  }

  // Closes the innermost list: false when two of its names are the same.
  bool close_list() {
    List& list = m_lists[--m_depth];
    if (list.ends.size() < 2) return true;
    m_sorted.clear();
    size_t begin = 0;
    for (size_t end : list.ends) {
      m_sorted.emplace_back(list.bytes.data() + begin, end - begin);
      begin = end;
    }
    std::sort(m_sorted.begin(), m_sorted.end());
    for (auto same = std::adjacent_find(m_sorted.begin(), m_sorted.end()); same != m_sorted.end();
         same = std::adjacent_find(same + 1, m_sorted.end())) {
      if (!may_repeat(*same)) return false;
    }
    return true;
  }

 private:
  struct List {
    std::string bytes;
    std::vector<size_t> ends;
  };
  std::vector<List> m_lists;  // kept when closed, so their storage serves the next ones
  size_t m_depth = 0;
  std::vector<std::string_view> m_sorted;
};

// Decoding steps share one error slot; each returns false once it is filled. The records go
// to the visitor as they are read, so one set of checks serves every reader of a body.
struct Decoder {
  Decoder(BinaryReader& reader, SnapshotBodyVisitor& visitor) : in(reader), sink(visitor) {}

  BinaryReader& in;
  SnapshotBodyVisitor& sink;
  std::string error;
  // The bytes that records announced by the open lists, and not read yet, take at least. A
  // count is believed only as far as the bytes left beyond these can hold its records, so a
  // count no body of this size could hold fails at once.
  uint64_t claimed = 0;
  SiblingNames names;
  uint64_t records = 0;  // folder rows, folders and files read

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  // The end of the data, or the source's failure when it failed.
  bool fail_short() { return fail(in.read_error.empty() ? std::string(END_OF_DATA) : in.read_error); }

  template <class T>
  bool get(T& value) {
    if (!in.have(sizeof(T))) return fail_short();
    std::memcpy(&value, in.data.data() + in.pos, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
    in.pos += sizeof(T);
    return true;
  }

  // The view points into the body being decoded, and stays valid while the record's fields
  // after it are read.
  bool get_text(std::string_view& text) {
    uint64_t len = 0;
    if (!get(len)) return false;
    if (len > in.remaining()) return fail(END_OF_DATA);
    if (!in.have(static_cast<size_t>(std::min<uint64_t>(len + RECORD_TAIL_BYTES, in.remaining())))) return fail_short();
    text = std::string_view(reinterpret_cast<const char*>(in.data.data() + in.pos), static_cast<size_t>(len));
    if (!is_valid_utf8(text)) return fail("snapshot text is not valid UTF-8");
    in.pos += text.size();
    return true;
  }

  bool get_text(std::string& text) {
    std::string_view bytes;
    if (!get_text(bytes)) return false;
    text.assign(bytes);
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
  // bytes.
  bool claim(uint64_t count, uint64_t min_bytes) {
    if (claimed > in.remaining() || count > (in.remaining() - claimed) / min_bytes) return fail(END_OF_DATA);
    claimed += count * min_bytes;
    return true;
  }

  // Starts one record of a claimed list: its claim is now being read.
  void take_claim(uint64_t min_bytes) { claimed -= min_bytes; }

  bool get_files() {
    uint64_t count = 0;
    if (!get(count) || !claim(count, MIN_FILE_BYTES)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      take_claim(MIN_FILE_BYTES);
      std::string_view name;
      uint64_t size = 0;
      std::optional<uint64_t> modified;
      if (!get_text(name) || !get(size) || !get_option(modified)) return false;
      names.add(name);
      ++records;
      sink.file(name, size, modified);
    }
    return true;
  }

  // The top folder list with everything below it, at any depth. An explicit stack: a body may
  // nest deeper than a thread's stack, and every level claims bytes of the body, so the stack
  // never outgrows the body.
  bool get_dirs() {
    std::vector<uint64_t> left;  // the folders each open list has still to give, outermost first
    uint64_t count = 0;
    if (!get(count) || !claim(count, MIN_FOLDER_BYTES)) return false;
    left.push_back(count);
    names.open_list();
    for (;;) {
      if (left.back() == 0) {
        left.pop_back();
        if (left.empty()) return names.close_list() || fail(NOT_WRITTEN_HERE);
        // The innermost open folder's subfolders are done; its own files follow.
        if (!get_files()) return false;
        if (!names.close_list()) return fail(NOT_WRITTEN_HERE);
        sink.close_folder();
        continue;
      }
      --left.back();
      take_claim(MIN_FOLDER_BYTES);
      std::string_view name;
      uint64_t size = 0;
      std::optional<uint64_t> modified;
      if (!get_text(name) || !get(size) || !get_option(modified)) return false;
      names.add(name);
      names.open_list();
      ++records;
      sink.open_folder(name, size, modified);
      if (!get(count) || !claim(count, MIN_FOLDER_BYTES)) return false;
      left.push_back(count);
    }
  }

  bool get_entries() {
    uint64_t count = 0;
    if (!get(count) || !claim(count, MIN_ENTRY_BYTES)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      take_claim(MIN_ENTRY_BYTES);
      std::string_view path;
      uint64_t total_size = 0, file_count = 0;
      if (!get_text(path) || !get(total_size) || !get(file_count)) return false;
      ++records;
      sink.entry(path, total_size, file_count);
    }
    return true;
  }

  // The header's fields into `s`. Every snapshot this program writes names its root and the
  // time it was made: a body without either (zeros, mostly) is someone else's.
  bool get_header(DailySnapshot& s) {
    if (!get_text(s.drive) || !get(s.timestamp)) return false;
    if (s.drive.empty() || s.timestamp == 0) return fail(NOT_WRITTEN_HERE);
    return get(s.total_size) && get(s.skipped) && get(s.skipped_code);
  }

  // The header's fields into `s`, then the folder rows and the tree to the sink. Bytes after
  // the tree are not read; but a body of no records at all with more bytes behind it is a
  // header followed by zeros, or by what no list of it announced.
  bool get_body(DailySnapshot& s) {
    if (!get_header(s) || !get_entries() || !get_dirs()) return false;
    if (records == 0 && in.remaining() > 0) return fail(NOT_WRITTEN_HERE);
    return true;
  }
};

// Builds the records of a body, folder by folder.
class RecordBuilder final : public SnapshotBodyVisitor {
 public:
  RecordBuilder(std::vector<DirSizeEntry>* entries, SnapTree& tree) : m_entries(entries), m_tree(tree) {}

  void entry(std::string_view path, uint64_t total_size, uint64_t file_count) override {
    m_entries->push_back({std::string(path), total_size, file_count});
  }
  void open_folder(std::string_view name, uint64_t size, std::optional<uint64_t> modified) override {
    m_tree.open_folder(name, size, modified);
  }
  void file(std::string_view name, uint64_t size, std::optional<uint64_t> modified) override {
    m_tree.add_file(name, size, modified);
  }
  void close_folder() override { m_tree.close_folder(); }

 private:
  std::vector<DirSizeEntry>* m_entries;
  SnapTree& m_tree;
};

// A sink for decoders that stop before the records.
class NoRecords final : public SnapshotBodyVisitor {
 public:
  void entry(std::string_view, uint64_t, uint64_t) override {}
  void open_folder(std::string_view, uint64_t, std::optional<uint64_t>) override {}
  void file(std::string_view, uint64_t, std::optional<uint64_t>) override {}
  void close_folder() override {}
};

// The fixed-width header fields after the drive text: timestamp, total size, skipped count
// and code.
constexpr uint64_t HEADER_FIXED_BYTES = 8 + 8 + 4 + 4;

}  // namespace

std::optional<uint64_t> snapshot_binary_header_size(std::span<const uint8_t> head) {
  uint64_t drive_length = 0;
  if (head.size() < sizeof drive_length) return std::nullopt;
  std::memcpy(&drive_length, head.data(), sizeof drive_length);
  if constexpr (std::endian::native == std::endian::big) drive_length = std::byteswap(drive_length);
  if (drive_length > UINT64_MAX - 8 - HEADER_FIXED_BYTES) return UINT64_MAX;
  return 8 + drive_length + HEADER_FIXED_BYTES;
}

std::expected<DailySnapshot, std::string> read_snapshot_binary_header(std::span<const uint8_t> head) {
  BinaryReader in(head);
  DailySnapshot s;
  NoRecords sink;
  Decoder d(in, sink);
  if (!d.get_header(s)) return std::unexpected(std::move(d.error));
  return s;
}

size_t snapdir_list_binary_size(const SnapTree& tree) {
  size_t size = 8;
  for (const SnapTree::Folder& f : tree.folders()) size += 8 + f.name_length + 8 + option_size(f.has_modified) + 8 + 8;
  for (const SnapTree::File& f : tree.files()) size += 8 + f.name_length + 8 + option_size(f.has_modified);
  return size;
}

void write_snapshot_binary(const DailySnapshot& s, const ByteSink& sink) {
  BodyWriter out(sink);
  out.text(s.drive);
  out.put<uint64_t>(s.timestamp);
  out.put<uint64_t>(s.total_size);
  out.put<uint32_t>(s.skipped);
  out.put<int32_t>(s.skipped_code);
  out.put<uint64_t>(s.entries.size());
  for (const auto& e : s.entries) {
    out.text(e.rel_path);
    out.put<uint64_t>(e.total_size);
    out.put<uint64_t>(e.file_count);
  }
  write_snapdir_list_binary(s.tree, out);
  out.flush();
}

std::vector<uint8_t> write_snapshot_binary(const DailySnapshot& s) {
  size_t size = 40 + s.drive.size() + snapdir_list_binary_size(s.tree);
  for (const auto& e : s.entries) size += 24 + e.rel_path.size();
  std::vector<uint8_t> body;
  body.reserve(size);
  write_snapshot_binary(s, [&](std::span<const uint8_t> piece) { body.insert(body.end(), piece.begin(), piece.end()); });
  return body;
}

namespace {

// Decodes the body `in` reads, its records to `visitor`.
std::expected<DailySnapshot, std::string> decode(BinaryReader& in, SnapshotBodyVisitor& visitor) {
  // Decoding allocates only what the data bears out; should memory still run out, the body
  // fails like any other bad body.
  try {
    DailySnapshot s;
    Decoder d(in, visitor);
    if (!d.get_body(s)) return std::unexpected(std::move(d.error));
    return s;
  } catch (const std::exception& ex) {
    return std::unexpected(std::string("snapshot data could not be read: ") + ex.what());
  }
}

std::expected<DailySnapshot, std::string> decode_whole(BinaryReader& in) {
  std::vector<DirSizeEntry> entries;
  SnapTree tree;
  RecordBuilder builder(&entries, tree);
  auto s = decode(in, builder);
  if (s) {
    s->entries = std::move(entries);
    s->tree = std::move(tree);
  }
  return s;
}

// Hands the records of loaded snapshots to a visitor that only checks their names.
class NameChecker final : public SnapshotBodyVisitor {
 public:
  NameChecker() { m_names.open_list(); }

  void entry(std::string_view, uint64_t, uint64_t) override {}
  void open_folder(std::string_view name, uint64_t, std::optional<uint64_t>) override {
    m_names.add(name);
    m_names.open_list();
  }
  void file(std::string_view name, uint64_t, std::optional<uint64_t>) override { m_names.add(name); }
  void close_folder() override { m_ok = m_names.close_list() && m_ok; }
  bool ok() { return m_names.close_list() && m_ok; }

 private:
  SiblingNames m_names;
  bool m_ok = true;
};

}  // namespace

std::expected<DailySnapshot, std::string> read_snapshot_binary(std::span<const uint8_t> bytes) {
  BinaryReader in(bytes);
  return decode_whole(in);
}

std::expected<DailySnapshot, std::string> read_snapshot_binary(uint64_t size, const SnapshotBodySource& source) {
  BinaryReader in(size, source);
  return decode_whole(in);
}

std::expected<void, std::string> check_snapshot_records(const DailySnapshot& s) {
  if (s.drive.empty() || s.timestamp == 0) return std::unexpected(NOT_WRITTEN_HERE);
  NameChecker checker;
  visit_snapshot_records(s.entries, s.tree, checker);
  if (!checker.ok()) return std::unexpected(NOT_WRITTEN_HERE);
  return {};
}

void visit_snapshot_records(const std::vector<DirSizeEntry>& entries, const SnapTree& tree,
                            SnapshotBodyVisitor& visitor) {
  for (const DirSizeEntry& e : entries) visitor.entry(e.rel_path, e.total_size, e.file_count);
  walk_in_body_order(
      tree, [&](const SnapTree::Folder& f) { visitor.open_folder(tree.name(f), f.size, f.time()); },
      [&](const SnapTree::Folder& f) {
        for (uint32_t i = f.first_file; i < f.first_file + f.file_count; ++i) {
          const SnapTree::File& file = tree.files()[i];
          visitor.file(tree.name(file), file.size, file.time());
        }
        visitor.close_folder();
      });
}

std::expected<DailySnapshot, std::string> visit_snapshot_binary(std::span<const uint8_t> bytes,
                                                                SnapshotBodyVisitor& visitor) {
  BinaryReader in(bytes);
  return decode(in, visitor);
}

std::expected<DailySnapshot, std::string> visit_snapshot_binary(uint64_t size, const SnapshotBodySource& source,
                                                                SnapshotBodyVisitor& visitor) {
  BinaryReader in(size, source);
  return decode(in, visitor);
}
