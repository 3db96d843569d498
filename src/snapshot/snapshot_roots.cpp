// The record of the folders that made each key's snapshots, and the names History gives roots.
#include "snapshot/snapshot_roots.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "platform/file_system.h"
#include "snapshot/snapshot_store.h"
#include "utils/atomic_file.h"
#include "utils/path_text.h"
#include "utils/unicode_case.h"
#include "utils/utf8.h"
#include "utils/windows_paths.h"

namespace {

constexpr std::string_view HEADER = "zorvilane snapshot roots 1";
constexpr std::string_view ROOT_LINE = "root";
constexpr std::string_view EARLIER_LINE = "earlier";

// "%", controls and DEL as "%XX": a field holds no tab and no line break, whatever a Linux
// name holds. Other bytes, UTF-8 or not, stay as they are.
std::string escape_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '%' || byte < 0x20 || byte == 0x7F) out += fmt::format("%{:02X}", byte);
    else out += c;
  }
  return out;
}

// Nothing for a field that does not read, or that holds a NUL byte: no folder and no key has
// one, and a path would end at it.
std::optional<std::string> unescape_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
    if (high < 0 || low < 0 || high * 16 + low == 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// How one platform's keys and folders meet.
struct RootRules {
  std::string (*key_for_path)(std::string_view);
  std::string (*file_key)(std::string_view);
  // A folder as it is recorded and shown.
  std::string (*shown_folder)(std::string_view);
  bool (*same_folder)(std::string_view, std::string_view);
  // The folder a key names by itself, where it does.
  std::optional<std::string> (*exact_folder)(std::string_view);
};

bool is_drive_key(std::string_view key) {
  return key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z'));
}

std::optional<std::string> drive_folder(std::string_view key) {
  if (!is_drive_key(key)) return std::nullopt;
  return win::snapshot_key_display_path(key);
}

// As named, trimmed, in the display form, without trailing separators but a drive's own.
std::string shown_windows_folder(std::string_view path) {
  std::string shown = win::display_path(trim_unicode_space(path));
  while (shown.size() > 1 && shown.back() == '\\') shown.pop_back();
  if (shown.size() == 2 && shown[1] == ':') shown += '\\';
  return shown;
}

bool same_windows_folder(std::string_view a, std::string_view b) {
  return win::paths_equal(unicode_lower(a), unicode_lower(b));
}

const RootRules WINDOWS_RULES{win::snapshot_key_for_path, win::snapshot_file_key, shown_windows_folder,
                              same_windows_folder, drive_folder};

#ifndef _WIN32
std::string shown_posix_folder(std::string_view path) {
  std::string shown(path);
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

bool same_posix_folder(std::string_view a, std::string_view b) { return a == b; }

// A key of an absolute path gives the path back, unless it was shortened.
std::optional<std::string> posix_exact_folder(std::string_view key) {
  if (auto drive = drive_folder(key)) return drive;
  if (!key.starts_with('_') || key.find("%~") != std::string_view::npos) return std::nullopt;
  return posix::snapshot_key_display_path(key);
}

std::string posix_file_key(std::string_view key) { return snapshot_file_key(key); }

const RootRules POSIX_RULES{posix::snapshot_key_for_path, posix_file_key, shown_posix_folder, same_posix_folder,
                            posix_exact_folder};
#endif

const RootRules& platform_rules() {
#ifdef _WIN32
  return WINDOWS_RULES;
#else
  return POSIX_RULES;
#endif
}

// The file key of a root `folder` as a snapshot of it is filed: its key is made from the text
// the snapshot names it by.
std::string folder_file_key(const RootRules& rules, std::string_view folder) {
  return rules.file_key(rules.key_for_path(bytes_as_text(folder)));
}

// The folders the record names for `file_key` that are folders of that key. The snapshot folder
// may be shared, copied or edited: a line that names a folder of another key is not believed.
std::vector<std::string_view> recorded_folders(const RootRules& rules, const SnapshotRoots& record,
                                               std::string_view file_key) {
  std::vector<std::string_view> out;
  auto recorded = record.folders.find(file_key);
  if (recorded == record.folders.end()) return out;
  for (const std::string& folder : recorded->second) {
    if (folder_file_key(rules, folder) == file_key) out.push_back(folder);
  }
  return out;
}

// Adds `folder` unless the list holds it already.
void add_folder(const RootRules& rules, std::vector<std::string>& list, std::string folder) {
  bool held = std::any_of(list.begin(), list.end(), [&](const std::string& f) { return rules.same_folder(f, folder); });
  if (!held) list.push_back(std::move(folder));
}

RootName name_root(const RootRules& rules, std::string_view key, const SnapshotRoots& record,
                   const std::vector<std::string>& scheduled) {
  std::string file_key = rules.file_key(key);
  std::vector<std::string> names;
  for (std::string_view folder : recorded_folders(rules, record, file_key)) add_folder(rules, names, std::string(folder));
  if (names.empty() || record.earlier.contains(file_key)) {
    // Snapshots without a record: a key that names one folder, else its one schedule entry.
    std::optional<std::string> unrecorded = rules.exact_folder(key);
    if (!unrecorded) {
      std::vector<std::string> entries;
      for (const std::string& path : scheduled) {
        if (folder_file_key(rules, path) == file_key) add_folder(rules, entries, rules.shown_folder(path));
      }
      if (entries.size() != 1) return {std::string(key), false};
      unrecorded = std::move(entries.front());
    }
    add_folder(rules, names, std::move(*unrecorded));
  }
  // Two folders of one key: which one a snapshot is of cannot be told.
  if (names.size() != 1) return {std::string(key), false};
  return {std::move(names.front()), true};
}

// The record of `dir`: a missing file is an empty record; a file that is there but cannot be
// read is an error, so that a writer never replaces what it could not read.
std::expected<SnapshotRoots, std::string> load_roots(const std::filesystem::path& dir) {
  auto bytes = platform::read_regular_file(dir / std::string(SNAPSHOT_ROOTS_FILE), MAX_SNAPSHOT_ROOTS_BYTES);
  if (!bytes) {
    if (bytes.error().code == ENOENT) return SnapshotRoots{};
    return std::unexpected(bytes.error().message());
  }
  return parse_snapshot_roots(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace

std::string format_snapshot_roots(const SnapshotRoots& record) {
  std::string out(HEADER);
  out += '\n';
  for (const auto& [key, folders] : record.folders) {
    for (const std::string& folder : folders) {
      out += fmt::format("{}\t{}\t{}\n", ROOT_LINE, escape_field(key), escape_field(folder));
    }
  }
  for (const auto& [key, earlier] : record.earlier) {
    if (earlier) out += fmt::format("{}\t{}\n", EARLIER_LINE, escape_field(key));
  }
  return out;
}

SnapshotRoots parse_snapshot_roots(std::string_view text) {
  SnapshotRoots record;
  size_t end = text.find('\n');
  std::string_view first = text.substr(0, end);
  if (first.ends_with('\r')) first.remove_suffix(1);
  if (first != HEADER || end == std::string_view::npos) return record;
  for (size_t start = end + 1; start < text.size();) {
    size_t stop = text.find('\n', start);
    // This program ends every line: a last line without its end was cut short, and a folder
    // cut short is another folder.
    if (stop == std::string_view::npos) break;
    std::string_view line = text.substr(start, stop - start);
    start = stop + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string_view> fields = split_tabs(line);
    // Lines of other kinds, or that do not read, are skipped: the rest still names its roots.
    if (fields.size() == 3 && fields[0] == ROOT_LINE) {
      auto key = unescape_field(fields[1]);
      auto folder = unescape_field(fields[2]);
      if (!key || !folder || key->empty() || folder->empty()) continue;
      std::vector<std::string>& list = record.folders[*key];
      if (std::find(list.begin(), list.end(), *folder) == list.end()) list.push_back(std::move(*folder));
    } else if (fields.size() == 2 && fields[0] == EARLIER_LINE) {
      auto key = unescape_field(fields[1]);
      if (key && !key->empty()) record.earlier[*key] = true;
    }
  }
  return record;
}

SnapshotRoots read_snapshot_roots(const std::filesystem::path& dir) {
  auto record = load_roots(dir);
  return record ? std::move(*record) : SnapshotRoots{};
}

std::expected<void, std::string> record_snapshot_root(const std::filesystem::path& dir, std::string_view key,
                                                      std::string_view folder) {
  // Saves of different roots run side by side: each reads, adds and writes in its turn, so
  // none drops what another added.
  static std::mutex writers;
  std::lock_guard lock(writers);
  const RootRules& rules = platform_rules();
  auto record = load_roots(dir);
  if (!record) return std::unexpected(record.error());
  std::string file_key = rules.file_key(key);
  std::string shown = rules.shown_folder(folder);
  std::vector<std::string>& list = record->folders[file_key];
  if (std::any_of(list.begin(), list.end(), [&](const std::string& f) { return rules.same_folder(f, shown); })) {
    return {};
  }
  // Snapshots there before the first believable record may be of another folder of the key.
  bool first = recorded_folders(rules, *record, file_key).empty();
  if (first && !list_snapshots(dir, key).empty()) record->earlier[file_key] = true;
  list.push_back(std::move(shown));
  return write_file_atomic(dir / std::string(SNAPSHOT_ROOTS_FILE), format_snapshot_roots(*record));
}

RootName snapshot_root_name(std::string_view key, const SnapshotRoots& record,
                            const std::vector<std::string>& scheduled) {
  return name_root(platform_rules(), key, record, scheduled);
}

RootName win::snapshot_root_name(std::string_view key, const SnapshotRoots& record,
                                 const std::vector<std::string>& scheduled) {
  return name_root(WINDOWS_RULES, key, record, scheduled);
}
