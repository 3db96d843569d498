// The snapshot store.
#include "snapshot/snapshot_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "platform/platform.h"
#include "settings/app_data.h"
#include "utils/atomic_file.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_json.h"
#include "utils/unicode_case.h"
#include "utils/utf8.h"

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

// The snapshot-like files of a folder: name, stem and whether it is the binary form.
struct ListedFile {
  std::string name;
  std::string stem;
  bool binary = false;
};

std::vector<ListedFile> list_snapshot_files(const std::filesystem::path& dir) {
  std::vector<ListedFile> files;
  uint32_t hr = platform::list_directory(dir, [&](const platform::DirEntry& e) {
    NameParts parts = split_name(e.name);
    if (parts.extension != "snap" && parts.extension != "json") return;
    if (!is_valid_utf8(e.name)) return;
    files.push_back({std::string(e.name), std::string(parts.stem), parts.extension == "snap"});
  });
  if (hr != 0) return {};
  return files;
}

}  // namespace

std::filesystem::path snapshots_dir() { return app_data_dir() / "snapshots"; }

std::string snapshot_key_for_path(std::string_view root_path) {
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

std::string snapshot_key_display_path(std::string_view key) {
#ifdef _WIN32
  return win::snapshot_key_display_path(key);
#else
  // Keys of this platform's roots begin with the "_" of the leading "/".
  if (key.starts_with('_')) {
    std::string out(key);
    std::replace(out.begin(), out.end(), '_', '/');
    return out;
  }
  return win::snapshot_key_display_path(key);
#endif
}

std::string snapshot_size_label(uint64_t total_size) {
  std::string label = fmt::format("{:.2f}", static_cast<double>(total_size) / GIB);
  std::replace(label.begin(), label.end(), '.', 'D');
  return label;
}

std::string snapshot_file_name(const DailySnapshot& snapshot) {
  return fmt::format("{}_{}_{}.snap", unicode_lower(snapshot.drive), snapshot.timestamp,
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

std::vector<SnapshotListEntry> list_snapshots(const std::filesystem::path& dir, std::string_view key) {
  const std::string wanted = unicode_lower(key);
  std::map<std::string, std::pair<SnapshotListEntry, bool>> by_stem;  // entry, from ".snap"
  for (const ListedFile& f : list_snapshot_files(dir)) {
    auto name = parse_snapshot_stem(f.stem);
    if (!name || name->key != wanted) continue;
    auto [it, inserted] = by_stem.try_emplace(f.stem);
    if (inserted || (f.binary && !it->second.second)) {
      it->second = {SnapshotListEntry{name->timestamp, dir / f.name}, f.binary};
    }
  }
  std::vector<SnapshotListEntry> out;
  out.reserve(by_stem.size());
  for (auto& [stem, held] : by_stem) out.push_back(std::move(held.first));
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
  return out;
}

std::optional<uint64_t> snapshot_size_from_name(const std::filesystem::path& path) {
  std::string stem = path.stem().string();
  if (!is_valid_utf8(stem)) return std::nullopt;
  size_t last = stem.rfind('_');
  std::string text = last == std::string::npos ? stem : stem.substr(last + 1);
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

std::expected<DailySnapshot, std::string> load_snapshot(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (path.extension() == ".snap") return read_snapshot_binary(*bytes);
  auto snapshot = read_snapshot_json(*bytes);
  if (!snapshot) return snapshot;
  // The binary twin makes later listings and loads take the fast form; the legacy file stays.
  std::filesystem::path target = path;
  target.replace_extension(".snap");
  (void)write_file_replacing(target, write_snapshot_binary(*snapshot));
  return snapshot;
}
