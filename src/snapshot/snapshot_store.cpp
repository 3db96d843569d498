// The snapshot store.
#include "snapshot/snapshot_store.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "platform/child_path.h"
#include "platform/file_system.h"
#include "settings/app_data.h"
#include "utils/atomic_file.h"
#include "utils/format.h"
#include "utils/hash.h"
#include "utils/path_text.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_json.h"
#include "utils/unicode_case.h"
#include "utils/utf8.h"
#include "utils/windows_paths.h"

namespace {

constexpr double GIB = 1073741824.0;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Digits with an optional leading "+", within 64 bits.
std::optional<uint64_t> parse_timestamp(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The name split at its last "." into stem and extension; a name whose only "." is its
// first character has no extension.
struct NameParts {
  std::string_view stem;
  std::string_view extension;
};

NameParts split_name(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The snapshot-like files of a folder: name, stem and whether it is the binary form. Only
// regular files: a fifo or a link named like a snapshot is never listed, so never opened.
struct ListedFile {
  std::string name;
  std::string stem;
  bool binary = false;
};

std::vector<ListedFile> list_snapshot_files(const std::filesystem::path& dir) {
  std::vector<ListedFile> files;
  auto visit = [&](const platform::FsEntry& e) {
    if (e.kind != platform::FsKind::File) return;
    NameParts parts = split_name(e.name);
    if (parts.extension != "snap" && parts.extension != "json") return;
    if (!is_valid_utf8(e.name)) return;
    files.push_back({std::string(e.name), std::string(parts.stem), parts.extension == "snap"});
  };
  auto listed = platform::list_entries(dir, visit);
  if (!listed && (listed.error().code == ELOOP || listed.error().code == ENOTDIR)) {
    // The chosen snapshot folder itself may be reached through a link; its entries never are.
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(dir, ec);
    if (!ec && real != dir) listed = platform::list_entries(real, visit);
  }
  if (!listed) return {};
  return files;
}

// The characters the key gives a meaning, and their escapes. "/" becomes "_", and "%~" marks a
// shortened key: neither is ever the result of an escape.
constexpr std::pair<char, std::string_view> KEY_ESCAPES[] = {
    {'%', "%25"}, {'_', "%5F"}, {':', "%3A"}, {'\\', "%5C"}};
constexpr std::string_view SHORTENED_MARK = "%~";
constexpr size_t KEY_HASH_DIGITS = 16;
constexpr size_t SHORT_KEY_HEAD = 120;
constexpr size_t SHORT_KEY_TAIL = MAX_FILE_KEY_BYTES - SHORT_KEY_HEAD - 2 - KEY_HASH_DIGITS;

bool is_continuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

// The bytes of a POSIX key between escapes turned back into the path's bytes.
std::string decode_posix_key(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '_') {
      out += '/';
      continue;
    }
    bool decoded = false;
    for (const auto& [c, escape] : KEY_ESCAPES) {
      if (key.substr(i).starts_with(escape)) {
        out += c;
        i += escape.size() - 1;
        decoded = true;
        break;
      }
    }
    if (!decoded) out += key[i];
  }
  return out;
}

std::string fnv1a_hex(std::string_view text) { return fmt::format("{:016x}", fnv1a_64(text)); }

// A long key cut to its head and tail, with a hash of the whole key between them so that
// roots sharing both still get keys of their own. Cuts fall on character and escape bounds.
std::string shorten_key(std::string_view key) {
  size_t head = SHORT_KEY_HEAD;
  while (head > 0 && is_continuation(key[head])) --head;
  if (head >= 1 && key[head - 1] == '%') head -= 1;
  else if (head >= 2 && key[head - 2] == '%') head -= 2;
  size_t tail = key.size() - SHORT_KEY_TAIL;
  while (tail < key.size() && is_continuation(key[tail])) ++tail;
  if (key[tail - 1] == '%') tail += 2;
  else if (key[tail - 2] == '%') tail += 1;
  tail = std::min(tail, key.size());
  return fmt::format("{}{}{}{}", key.substr(0, head), SHORTENED_MARK, fnv1a_hex(key), key.substr(tail));
}

// The old POSIX key of the root a key names, when it differs: files written before keys kept
// case and escapes still list under their folder. Nothing for a shortened key.
std::optional<std::string> legacy_posix_key(std::string_view key) {
#ifdef _WIN32
  (void)key;
  return std::nullopt;
#else
  if (!key.starts_with('_') || key.find(SHORTENED_MARK) != std::string_view::npos) return std::nullopt;
  std::string legacy = win::snapshot_key_for_path(decode_posix_key(key));
  if (legacy == key) return std::nullopt;
  return legacy;
#endif
}

}  // namespace

std::filesystem::path snapshots_dir() { return app_data_dir() / "snapshots"; }

std::string win::snapshot_key_for_path(std::string_view root_path) {
  std::string_view text = trim_unicode_space(root_path);
  std::string_view cut = text;
  while (cut.ends_with('\\')) cut.remove_suffix(1);
  while (cut.ends_with('/')) cut.remove_suffix(1);
  // A root made only of separators ("/") keeps one, so its key is "_", never empty.
  if (cut.empty() && !text.empty() && (text[0] == '/' || text[0] == '\\')) cut = text.substr(0, 1);
  if (cut.size() == 2 && is_ascii_letter(cut[0]) && cut[1] == ':') {
    return std::string(1, ascii_upper(cut[0]));
  }
  std::string lower = unicode_lower(cut);
  std::string key;
  key.reserve(lower.size());
  for (size_t i = 0; i < lower.size(); ++i) {
    if (lower[i] == ':' && i + 1 < lower.size() && lower[i + 1] == '\\') {
      key += '_';
      ++i;
    } else if (lower[i] == '\\' || lower[i] == '/' || lower[i] == ':') {
      key += '_';
    } else {
      key += lower[i];
    }
  }
  return key;
}

std::string win::snapshot_key_display_path(std::string_view key) {
  if (key.size() == 1 && is_ascii_letter(key[0])) return std::string(1, ascii_upper(key[0])) + ":\\";
  if (key.size() > 2 && is_ascii_letter(key[0]) && key[1] == '_') {
    std::string out(1, ascii_upper(key[0]));
    out += ":\\";
    for (char c : key.substr(2)) out += c == '_' ? '\\' : c;
    return out;
  }
  return std::string(key);
}

std::string posix::snapshot_key_for_path(std::string_view root_path) {
  std::string_view text = trim_unicode_space(root_path);
  std::string_view cut = text;
  while (cut.ends_with('/')) cut.remove_suffix(1);
  if (cut.empty() && text.starts_with('/')) cut = text.substr(0, 1);
  std::string key;
  key.reserve(cut.size());
  for (char c : cut) {
    if (c == '/') {
      key += '_';
      continue;
    }
    auto escape = std::find_if(std::begin(KEY_ESCAPES), std::end(KEY_ESCAPES),
                               [&](const auto& e) { return e.first == c; });
    if (escape != std::end(KEY_ESCAPES)) key += escape->second;
    else key += c;
  }
  return key;
}

std::string posix::snapshot_key_display_path(std::string_view key) {
  // Only absolute paths are scanned roots here; other keys come from Windows files.
  if (!key.starts_with('_')) return win::snapshot_key_display_path(key);
  size_t mark = key.find(SHORTENED_MARK);
  if (mark == std::string_view::npos) return decode_posix_key(key);
  // Only the head and the tail of a shortened key are known.
  std::string_view tail = key.substr(std::min(key.size(), mark + SHORTENED_MARK.size() + KEY_HASH_DIGITS));
  return decode_posix_key(key.substr(0, mark)) + "…" + decode_posix_key(tail);
}

std::string snapshot_key_for_path(std::string_view root_path) {
#ifdef _WIN32
  return win::snapshot_key_for_path(root_path);
#else
  return posix::snapshot_key_for_path(root_path);
#endif
}

std::string snapshot_key_display_path(std::string_view key) {
#ifdef _WIN32
  return win::snapshot_key_display_path(key);
#else
  return posix::snapshot_key_display_path(key);
#endif
}

namespace {

std::string fitted_file_key(std::string name) {
  if (name.size() <= MAX_FILE_KEY_BYTES) return name;
  return shorten_key(name);
}

}  // namespace

std::string win::snapshot_file_key(std::string_view key) {
  // The file system ignores case: names are written in lower case.
  return fitted_file_key(unicode_lower(key));
}

std::string snapshot_file_key(std::string_view key) {
#ifdef _WIN32
  return win::snapshot_file_key(key);
#else
  return fitted_file_key(std::string(key));
#endif
}

std::string_view full_snapshot_key(std::string_view listed_key, std::string_view stored_key) {
  if (stored_key.empty() || stored_key == listed_key) return listed_key;
  return snapshot_file_key(stored_key) == snapshot_file_key(listed_key) ? stored_key : listed_key;
}

std::string snapshot_size_label(uint64_t total_size) {
  std::string label = fmt::format("{:.2f}", static_cast<double>(total_size) / GIB);
  std::replace(label.begin(), label.end(), '.', 'D');
  return label;
}

std::string snapshot_file_name(const DailySnapshot& snapshot) {
  return fmt::format("{}_{}_{}.snap", snapshot_file_key(snapshot.drive), snapshot.timestamp,
                     snapshot_size_label(snapshot.total_size));
}

std::optional<SnapshotName> parse_snapshot_stem(std::string_view stem) {
  size_t last = stem.rfind('_');
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view tail = stem.substr(last + 1);
  if (auto ts = parse_timestamp(tail)) return SnapshotName{std::string(stem.substr(0, last)), *ts, {}};
  std::string_view rest = stem.substr(0, last);
  size_t before = rest.rfind('_');
  if (before == std::string_view::npos) return std::nullopt;
  auto ts = parse_timestamp(rest.substr(before + 1));
  if (!ts) return std::nullopt;
  return SnapshotName{std::string(rest.substr(0, before)), *ts, std::string(tail)};
}

std::vector<std::string> list_snapshot_keys(const std::filesystem::path& dir) {
  std::set<std::string> keys;
  for (const ListedFile& f : list_snapshot_files(dir)) {
    auto name = parse_snapshot_stem(f.stem);
    if (name && name->timestamp > 999'999'999) keys.insert(std::move(name->key));
  }
  return {keys.begin(), keys.end()};
}

namespace {

// The snapshots in `dir` whose names begin with one of `file_keys`, one per stem, newest first.
std::vector<SnapshotListEntry> collect_snapshots(const std::filesystem::path& dir,
                                                 const std::set<std::string, std::less<>>& file_keys) {
  std::map<std::string, std::pair<SnapshotListEntry, bool>> by_stem;  // entry, from ".snap"
  for (const ListedFile& f : list_snapshot_files(dir)) {
    auto name = parse_snapshot_stem(f.stem);
    if (!name || !file_keys.contains(name->key)) continue;
    auto [it, inserted] = by_stem.try_emplace(f.stem);
    if (inserted || (f.binary && !it->second.second)) {
      it->second = {SnapshotListEntry{name->timestamp, platform::child_path(dir, f.name)}, f.binary};
    }
  }
  std::vector<SnapshotListEntry> out;
  out.reserve(by_stem.size());
  for (auto& [stem, held] : by_stem) out.push_back(std::move(held.first));
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
  return out;
}

}  // namespace

std::vector<SnapshotListEntry> list_snapshots_named(const std::filesystem::path& dir,
                                                    std::string_view file_key) {
  return collect_snapshots(dir, {std::string(file_key)});
}

std::vector<SnapshotListEntry> list_snapshots(const std::filesystem::path& dir, std::string_view key) {
  std::set<std::string, std::less<>> names{snapshot_file_key(key)};
#ifdef _WIN32
  names.insert(unicode_lower(key));  // written before long keys were shortened
#else
  names.insert(std::string(key));
  if (auto legacy = legacy_posix_key(key)) names.insert(std::move(*legacy));
#endif
  return collect_snapshots(dir, names);
}

std::optional<uint64_t> snapshot_size_from_label(std::string_view label) {
  std::string text(label);
  // Digits alone are the timestamp of a name without a size label.
  std::replace(text.begin(), text.end(), 'D', '.');
  size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return std::nullopt;
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(text.substr(0, dot)) || !digits(text.substr(dot + 1))) return std::nullopt;
  double gib = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), gib);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  double bytes = gib * GIB;
  if (bytes >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(bytes);
}

std::optional<uint64_t> snapshot_size_from_name(const std::filesystem::path& path) {
  std::string stem = utf8_from_path(path.stem());
  if (!is_valid_utf8(stem)) return std::nullopt;
  size_t last = stem.rfind('_');
  return snapshot_size_from_label(last == std::string::npos ? std::string_view(stem)
                                                             : std::string_view(stem).substr(last + 1));
}

namespace {

// Why a snapshot file past the size this program reads is refused, in its own words: the
// system's "File too large" would read like a limit of the file system.
std::string too_large_text(const std::filesystem::path& path, bool binary) {
  uint64_t limit = binary ? MAX_SNAPSHOT_FILE_BYTES : MAX_LEGACY_SNAPSHOT_BYTES;
  std::string_view kind = binary ? "snapshot" : "legacy JSON snapshot";
  auto st = platform::stat_path(path, true);
  uint64_t size = st ? st->size : 0;
  std::string limit_text = fmt::format("{} ({} bytes)", format_size(limit), format_thousands(limit));
  if (!st) return fmt::format("The {} is larger than the {} this program reads", kind, limit_text);
  return fmt::format("The {} is {} ({} bytes), larger than the {} this program reads", kind, format_size(size),
                     format_thousands(size), limit_text);
}

// Decodes a ".snap" file as it is read: only the bytes the body takes are read, so a header
// that is refused, or a body followed by anything, costs no more than the body.
std::expected<DailySnapshot, std::string> load_binary(const std::filesystem::path& path, SnapshotBodyVisitor* visitor) {
  std::expected<DailySnapshot, std::string> snapshot;
  auto opened = platform::read_regular_file_with(
      path, MAX_SNAPSHOT_FILE_BYTES, [&](uint64_t size, const platform::ReadNext& next) {
        SnapshotBodySource source = [&](std::span<uint8_t> into) -> std::expected<size_t, std::string> {
          auto got = next(into);
          if (!got) return std::unexpected(got.error().message());
          return *got;
        };
        snapshot = visitor ? visit_snapshot_binary(size, source, *visitor) : read_snapshot_binary(size, source);
      });
  if (!opened) {
    if (opened.error().code == EFBIG) return std::unexpected(too_large_text(path, true));
    return std::unexpected(opened.error().message());
  }
  return snapshot;
}

// Loads a snapshot file of either form. A ".snap" body goes to `visitor` when one is given
// (the result then holds the header only), else it is decoded whole. A legacy file is always
// decoded whole, and believed only as a ".snap" body would be; `visitor` then sees its records
// and the result keeps the header only.
std::expected<DailySnapshot, std::string> load_snapshot_with(const std::filesystem::path& path,
                                                            SnapshotBodyVisitor* visitor) {
  try {
    if (path.extension() == ".snap") return load_binary(path, visitor);
    auto bytes = platform::read_regular_file(path, MAX_LEGACY_SNAPSHOT_BYTES);
    if (!bytes) {
      if (bytes.error().code == EFBIG) return std::unexpected(too_large_text(path, false));
      return std::unexpected(bytes.error().message());
    }
    auto snapshot = read_snapshot_json(*bytes);
    if (!snapshot) return snapshot;
    if (auto checked = check_snapshot_records(*snapshot); !checked) return std::unexpected(checked.error());
    // The binary twin makes later listings and loads take the fast form; the legacy file stays.
    std::filesystem::path target = path;
    target.replace_extension(".snap");
    (void)write_file_replacing(target, [&](const ByteSink& sink) { write_snapshot_binary(*snapshot, sink); });
    if (visitor) {
      visit_snapshot_records(snapshot->entries, snapshot->tree, *visitor);
      snapshot->entries.clear();
      snapshot->tree.clear();
    }
    return snapshot;
  } catch (const std::exception& ex) {
    // Out of memory, mostly: a load is one failed snapshot, never the end of the program.
    return std::unexpected(std::string(ex.what()));
  }
}

}  // namespace

std::expected<DailySnapshot, std::string> load_snapshot(const std::filesystem::path& path) {
  return load_snapshot_with(path, nullptr);
}

std::expected<DailySnapshot, std::string> visit_snapshot(const std::filesystem::path& path,
                                                         SnapshotBodyVisitor& visitor) {
  return load_snapshot_with(path, &visitor);
}
