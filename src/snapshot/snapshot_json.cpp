// The legacy JSON reader: a strict parse into a value tree, then typed records from it.
#include "snapshot/snapshot_json.h"

#include <array>
#include <limits>
#include <optional>

#include "utils/strict_json.h"

namespace {

using nlohmann::json;

template <class T>
using Result = std::expected<T, std::string>;

// Names one field for an error text: by key in the object form ("snapshot.drive") and by position
// in the array form ("snapshot[0]"), so a message points at the value as it was written.
std::string member_where(const std::string& where, const json& record, size_t index,
                         const char* name) {
  if (record.is_object()) return where + "." + name;
  return where + "[" + std::to_string(index) + "]";
}

// The values of one record, by name in the object form or by position in the array form.
template <size_t N>
struct RecordFields {
  // These are references, so the parsed value, the `where` text and the key array must all outlive
  // the RecordFields that holds them.
  const json& record;
  const std::string& where;
  const std::array<const char*, N>& names;

  // In the object form, a field is found by its key and keys that are not in `names` are never
  // looked at. In the array form, a field is found by its position, so a short array leaves its
  // trailing fields absent; for example, ["a", 5] is a file with no time.
  const json* get(size_t i) const {
    if (record.is_object()) {
      auto it = record.find(names[i]);
      return it == record.end() ? nullptr : &*it;
    }
    return i < record.size() ? &record[i] : nullptr;
  }
  std::string at(size_t i) const { return member_where(where, record, i, names[i]); }
};

// An array with more values than there are keys is refused; for a file, ["a", 5, null, 1] has 4
// values against 3 keys and gives "…: more than 3 values". Anything that is neither an object nor
// an array is refused too.
template <size_t N>
Result<RecordFields<N>> record_fields(const json& v, const std::string& where,
                                      const std::array<const char*, N>& names) {
  if (v.is_array()) {
    if (v.size() > N) return std::unexpected(where + ": more than " + std::to_string(N) + " values");
  } else if (!v.is_object()) {
    return std::unexpected(where + ": expected an object or an array");
  }
  return RecordFields<N>{v, where, names};
}

// The library may hold a non-negative integer as either signed or unsigned, so both are accepted
// here. A negative integer or any non-integer number, such as 1.5, fails.
Result<uint64_t> to_u64(const json& v, const std::string& where) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::unexpected(where + ": expected an integer from 0 to 18446744073709551615");
}

// An unsigned value above `hi` leaves `n` empty, so it fails instead of wrapping when it is cast
// to int64_t. For example, a `skipped` of 4294967296 is refused against the uint32_t limit.
Result<int64_t> to_i64_in(const json& v, const std::string& where, int64_t lo, int64_t hi) {
  std::optional<int64_t> n;
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u <= static_cast<uint64_t>(hi)) n = static_cast<int64_t>(u);
  } else if (v.is_number_integer()) {
    n = v.get<int64_t>();
  }
  if (!n || *n < lo || *n > hi) {
    return std::unexpected(where + ": expected an integer from " + std::to_string(lo) + " to " +
                           std::to_string(hi));
  }
  return *n;
}

Result<std::string> to_text(const json& v, const std::string& where) {
  if (!v.is_string()) return std::unexpected(where + ": expected a string");
  return v.get<std::string>();
}

// JSON null means "no time" and gives an empty optional; any other value must pass as an unsigned
// 64-bit integer.
Result<std::optional<uint64_t>> to_time(const json& v, const std::string& where) {
  if (v.is_null()) return std::optional<uint64_t>{};
  auto n = to_u64(v, where);
  if (!n) return std::unexpected(n.error());
  return std::optional<uint64_t>{*n};
}

std::string missing(const std::string& where) { return where + ": missing required value"; }

// Stops at the first item that fails, and that item's error names its full place, such as
// "snapshot.tree[2].f[0].s". The vector is reserved once from the array's size.
template <class T, class F>
Result<std::vector<T>> read_list(const json& v, const std::string& where, F&& read_one) {
  if (!v.is_array()) return std::unexpected(where + ": expected an array");
  std::vector<T> out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    auto item = read_one(v[i], where + "[" + std::to_string(i) + "]");
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  return out;
}

// A key's position in its array is the value's position in the array form. FILE_KEYS are the first
// three DIR_KEYS, so `read_name_size_time` reads positions 0 to 2 for both record kinds.
const std::array<const char*, 3> FILE_KEYS{"n", "s", "m"};
const std::array<const char*, 5> DIR_KEYS{"n", "s", "m", "d", "f"};
const std::array<const char*, 3> ENTRY_KEYS{"rel_path", "total_size", "file_count"};
const std::array<const char*, 7> SNAPSHOT_KEYS{"drive",        "timestamp", "total_size", "skipped",
                                               "skipped_code", "entries",   "tree"};

// Reads the name, size and time shared by folders and files.
template <size_t N, class T>
Result<void> read_name_size_time(const RecordFields<N>& f, T& out) {
  const json* name = f.get(0);
  if (!name) return std::unexpected(missing(f.at(0)));
  auto text = to_text(*name, f.at(0));
  if (!text) return std::unexpected(text.error());
  out.name = std::move(*text);
  const json* size = f.get(1);
  if (!size) return std::unexpected(missing(f.at(1)));
  auto n = to_u64(*size, f.at(1));
  if (!n) return std::unexpected(n.error());
  out.size = *n;
  // The time is optional. An absent time leaves `out.modified` as it was constructed, and a null
  // time sets it to empty.
  if (const json* m = f.get(2)) {
    auto t = to_time(*m, f.at(2));
    if (!t) return std::unexpected(t.error());
    out.modified = *t;
  }
  return {};
}

Result<SnapFile> read_snapfile(const json& v, const std::string& where) {
  auto f = record_fields(v, where, FILE_KEYS);
  if (!f) return std::unexpected(f.error());
  SnapFile file;
  if (auto r = read_name_size_time(*f, file); !r) return std::unexpected(r.error());
  return file;
}

// The recursion through `read_snapdir_list_json` goes one level per nesting of "d". When this is
// reached from `read_snapshot_json`, the parse has already capped that nesting at MAX_JSON_DEPTH.
Result<SnapDir> read_snapdir(const json& v, const std::string& where) {
  auto f = record_fields(v, where, DIR_KEYS);
  if (!f) return std::unexpected(f.error());
  SnapDir dir;
  if (auto r = read_name_size_time(*f, dir); !r) return std::unexpected(r.error());
  // The child folders ("d") and files ("f") are both optional; when absent, they stay empty.
  if (const json* d = f->get(3)) {
    auto children = read_snapdir_list_json(*d, f->at(3));
    if (!children) return std::unexpected(children.error());
    dir.children = std::move(*children);
  }
  if (const json* files = f->get(4)) {
    auto list = read_snapfile_list_json(*files, f->at(4));
    if (!list) return std::unexpected(list.error());
    dir.files = std::move(*list);
  }
  return dir;
}

// The path and total size are required; the file count is optional.
Result<DirSizeEntry> read_entry(const json& v, const std::string& where) {
  auto f = record_fields(v, where, ENTRY_KEYS);
  if (!f) return std::unexpected(f.error());
  DirSizeEntry e;
  const json* path = f->get(0);
  if (!path) return std::unexpected(missing(f->at(0)));
  auto text = to_text(*path, f->at(0));
  if (!text) return std::unexpected(text.error());
  e.rel_path = std::move(*text);
  const json* size = f->get(1);
  if (!size) return std::unexpected(missing(f->at(1)));
  auto n = to_u64(*size, f->at(1));
  if (!n) return std::unexpected(n.error());
  e.total_size = *n;
  if (const json* count = f->get(2)) {
    auto c = to_u64(*count, f->at(2));
    if (!c) return std::unexpected(c.error());
    e.file_count = *c;
  }
  return e;
}

Result<void> read_snapshot_numbers(const RecordFields<7>& f, DailySnapshot& s) {
  // Positions 1 and 2 (timestamp and total_size) are required. The conditional picks which member
  // takes each value.
  for (size_t i : {size_t{1}, size_t{2}}) {
    const json* v = f.get(i);
    if (!v) return std::unexpected(missing(f.at(i)));
    auto n = to_u64(*v, f.at(i));
    if (!n) return std::unexpected(n.error());
    (i == 1 ? s.timestamp : s.total_size) = *n;
  }
  if (const json* v = f.get(3)) {
    // Bounded to the uint32_t range, so the cast below keeps the value exactly.
    auto n = to_i64_in(*v, f.at(3), 0, std::numeric_limits<uint32_t>::max());
    if (!n) return std::unexpected(n.error());
    s.skipped = static_cast<uint32_t>(*n);
  }
  if (const json* v = f.get(4)) {
    // The code may be negative, so the whole int32_t range is allowed.
    auto n = to_i64_in(*v, f.at(4), std::numeric_limits<int32_t>::min(),
                       std::numeric_limits<int32_t>::max());
    if (!n) return std::unexpected(n.error());
    s.skipped_code = static_cast<int32_t>(*n);
  }
  return {};
}

// The checks run in field order, so a record with several faults reports the first one: drive,
// then the numbers, then entries. Only the tree is optional.
Result<DailySnapshot> read_snapshot_value(const json& v) {
  const std::string where = "snapshot";
  auto f = record_fields(v, where, SNAPSHOT_KEYS);
  if (!f) return std::unexpected(f.error());
  DailySnapshot s;
  const json* drive = f->get(0);
  if (!drive) return std::unexpected(missing(f->at(0)));
  auto text = to_text(*drive, f->at(0));
  if (!text) return std::unexpected(text.error());
  s.drive = std::move(*text);
  if (auto r = read_snapshot_numbers(*f, s); !r) return std::unexpected(r.error());
  const json* entries = f->get(5);
  if (!entries) return std::unexpected(missing(f->at(5)));
  auto rows = read_dir_size_entries_json(*entries, f->at(5));
  if (!rows) return std::unexpected(rows.error());
  s.entries = std::move(*rows);
  if (const json* tree = f->get(6)) {
    auto dirs = read_snapdir_list_json(*tree, f->at(6));
    if (!dirs) return std::unexpected(dirs.error());
    s.tree = std::move(*dirs);
  }
  return s;
}

// Only the four JSON white-space bytes are skipped; any other byte, a byte-order mark's first byte
// included, ends the skip.
bool is_json_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Result<std::vector<DirSizeEntry>> read_dir_size_entries_json(const json& value,
                                                             const std::string& where) {
  return read_list<DirSizeEntry>(value, where, read_entry);
}

Result<std::vector<SnapDir>> read_snapdir_list_json(const json& value, const std::string& where) {
  return read_list<SnapDir>(value, where, read_snapdir);
}

Result<std::vector<SnapFile>> read_snapfile_list_json(const json& value, const std::string& where) {
  return read_list<SnapFile>(value, where, read_snapfile);
}

// The first byte that is not white space is checked before any parse. For example, "  x" fails
// with "(byte 2)", and input that is empty or all white space gives "snapshot JSON is empty".
Result<DailySnapshot> read_snapshot_json(std::span<const uint8_t> bytes) {
  // The library would skip a byte-order mark silently; the format has none.
  size_t first = 0;
  while (first < bytes.size() && is_json_space(bytes[first])) ++first;
  if (first == bytes.size()) return std::unexpected("snapshot JSON is empty");
  if (bytes[first] != '{' && bytes[first] != '[') {
    return std::unexpected("snapshot JSON must begin with \"{\" or \"[\" (byte " +
                           std::to_string(first) + ")");
  }
  // The text covers every byte, leading white space included, so offsets in the parser's faults
  // count from the start of the input.
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto root = parse_strict_json(text, {.root_name = "snapshot", .max_depth = MAX_JSON_DEPTH});
  if (!root) {
    const StrictJsonFault& fault = root.error();
    // `thrown` marks a fault raised as an exception inside the parse; other faults carry their own
    // text, with a general message when that text is empty.
    if (fault.thrown) return std::unexpected("snapshot JSON could not be read: " + fault.text);
    return std::unexpected(fault.text.empty() ? "snapshot JSON is invalid" : fault.text);
  }
  return read_snapshot_value(*root);
}
