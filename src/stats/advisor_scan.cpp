// The clean-up advisor's scan.
#include "stats/advisor_scan.h"

#include <algorithm>
#include <fstream>
#include <unordered_set>

#include "platform/child_path.h"
#include "platform/file_system.h"
#include "platform/item_way.h"
#include "platform/platform.h"
#include "utils/paths.h"
#include "utils/utf8.h"
#include "utils/windows_paths.h"

namespace {

using platform::FsKind;
using platform::ListOwners;

// A listed entry that outlives its listing, so that no folder stays open while the walk goes
// deeper.
struct Entry {
  std::string name;
  FsKind kind = FsKind::Other;
  uint64_t size = 0;
  std::optional<int64_t> modified;
  std::optional<uint32_t> owner;  // only where the listing asked for owners
};

// Owners are asked for only by the steps that judge entries by them: on Windows each one
// costs an open of the entry.
std::vector<Entry> list_folder(const std::filesystem::path& folder,
                               ListOwners owners = ListOwners::Skip) {
  std::vector<Entry> out;
  auto listed = platform::list_entries(folder, [&](const platform::FsEntry& e) {
    out.push_back({std::string(e.name), e.kind, e.size, e.modified, e.owner});
  }, owners);
  if (!listed) out.clear();
  return out;
}

std::optional<uint64_t> item_time(std::optional<int64_t> modified) {
  if (!modified || *modified < 0) return std::nullopt;
  return static_cast<uint64_t>(*modified);
}

// Size and newest last-write time of a folder tree; links and other file systems count
// nothing and are not entered.
struct FolderMeasure {
  uint64_t size = 0;
  int64_t newest = INT64_MIN;
};

FolderMeasure measure_folder(const std::filesystem::path& folder) {
  platform::TreeMeasure tree = platform::measure_tree(folder);
  return {tree.size, tree.newest.value_or(INT64_MIN)};
}

// The candidate list being built. A path found by two steps is listed once, the first time,
// so that the total the user confirms is true.
class CandidateList {
 public:
  void add(CleanupItem item) {
    if (!m_seen.insert(utf8_from_path(item.path.lexically_normal())).second) return;
    m_items.push_back(std::move(item));
  }
  std::vector<CleanupItem>& items() { return m_items; }

 private:
  std::vector<CleanupItem> m_items;
  std::unordered_set<std::string> m_seen;
};

// A candidate found below `root`, the folder its step started from, which its removal reaches
// it from (kept only where the candidate's path does lie below it as written).
CleanupItem make_item(const std::filesystem::path& root, std::filesystem::path path, std::string_view name,
                      uint64_t size, bool is_dir, bool preselected, CleanupCategory category,
                      std::optional<int64_t> modified) {
  std::filesystem::path from = platform::item_way(root, path) ? root : std::filesystem::path();
  return {std::move(path), bytes_as_text(name), size, is_dir, preselected, category,
          item_time(modified), std::move(from)};
}

// The Linux rules for temporary folders: only this user's regular files and folders, no
// session entries, nothing written to within the last day.
struct TempRules {
  uint32_t user_id;
  int64_t now;
};

bool is_session_entry(std::string_view name) {
  static constexpr std::string_view FIXED[] = {".X11-unix", ".ICE-unix", ".XIM-unix",
                                               ".font-unix"};
  for (auto fixed : FIXED) {
    if (name == fixed) return true;
  }
  return name.starts_with("systemd-private-") || name.starts_with("tmux-") ||
         name.starts_with("ssh-");
}

bool old_enough(const TempRules& rules, int64_t newest) {
  return newest <= rules.now - TEMP_MIN_AGE_SECONDS;
}

// One candidate per entry of `folder` that holds bytes. Folders are measured as trees; links
// and mount points keep their own size, 0, and so are left out.
void list_cleanup_children(const std::filesystem::path& folder, CleanupCategory category,
                           CandidateList& out, const TempRules* temp = nullptr) {
  for (const Entry& e : list_folder(folder, temp ? ListOwners::Read : ListOwners::Skip)) {
    bool is_dir = e.kind == FsKind::Folder;
    if (temp) {
      if (!is_dir && e.kind != FsKind::File) continue;
      if (is_session_entry(e.name) || e.owner != temp->user_id) continue;
    }
    uint64_t size = e.size;
    int64_t newest = e.modified.value_or(INT64_MAX);
    if (is_dir) {
      FolderMeasure m = measure_folder(platform::child_path(folder, e.name));
      size = m.size;
      newest = std::max(newest, m.newest);
    }
    if (size == 0) continue;
    if (temp && !old_enough(*temp, newest)) continue;
    out.add(make_item(folder, platform::child_path(folder, e.name), e.name, size, is_dir, true, category, e.modified));
  }
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Upper-cases text for comparison with the ASCII skip names. Besides a to z only these
// letters upper-case into plain ASCII; any other letter stays outside ASCII whatever its
// case, so it can never be part of a match and is left as it is.
std::string upper_for_match(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> SPECIAL[] = {
      {"\xC3\x9F", "SS"},      {"\xC4\xB1", "I"},       {"\xC5\xBF", "S"},
      {"\xEF\xAC\x80", "FF"},  {"\xEF\xAC\x81", "FI"},  {"\xEF\xAC\x82", "FL"},
      {"\xEF\xAC\x83", "FFI"}, {"\xEF\xAC\x84", "FFL"}, {"\xEF\xAC\x85", "ST"},
      {"\xEF\xAC\x86", "ST"}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
      ++i;
      continue;
    }
    bool replaced = false;
    for (auto [from, to] : SPECIAL) {
      if (text.substr(i, from.size()) == from) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

bool is_skipped_name(std::string_view name) {
  std::string upper = upper_for_match(bytes_as_text(name));
  return std::find(LARGE_FILE_SKIP_NAMES.begin(), LARGE_FILE_SKIP_NAMES.end(), upper) !=
         LARGE_FILE_SKIP_NAMES.end();
}

void sort_by_category_then_size(std::vector<CleanupItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const CleanupItem& a, const CleanupItem& b) {
    auto na = cleanup_category_english_name(a.category);
    auto nb = cleanup_category_english_name(b.category);
    if (na != nb) return na < nb;
    return a.size > b.size;
  });
}

void sort_large_file_tail(std::vector<CleanupItem>& items) {
  auto first = std::find_if(items.begin(), items.end(), [](const CleanupItem& i) {
    return i.category == CleanupCategory::LargeFiles;
  });
  std::stable_sort(first, items.end(),
                   [](const CleanupItem& a, const CleanupItem& b) { return a.size > b.size; });
}

bool is_win_sep(char c) { return c == '\\' || c == '/'; }

bool is_drive_text(std::string_view t) {
  return t.size() >= 2 && t[1] == ':' &&
         ((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z'));
}

std::string win_join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !is_win_sep(out.back())) out += '\\';
  out += name;
  return out;
}

// Windows path equality: components compared by bytes, a drive letter in either case.
bool win_same_path(std::string_view a, std::string_view b) {
  std::string ua(a), ub(b);
  for (std::string* s : {&ua, &ub}) {
    if (is_drive_text(*s) && (*s)[0] >= 'a') (*s)[0] = static_cast<char>((*s)[0] - 'a' + 'A');
  }
  return win::paths_equal(ua, ub);
}

std::optional<std::string_view> win_last_component(std::string_view text) {
  while (!text.empty() && is_win_sep(text.back())) text.remove_suffix(1);
  if (text.empty() || (text.size() == 2 && is_drive_text(text))) return std::nullopt;
  size_t i = text.size();
  while (i > 0 && !is_win_sep(text[i - 1])) --i;
  return text.substr(i);
}

// The text of the first component of a Windows path: its drive ("D:"), its UNC share, its
// root separator, or its first name.
std::string win_first_component(std::string_view text) {
  if (is_drive_text(text)) return std::string(text.substr(0, 2));
  if (text.size() >= 2 && is_win_sep(text[0]) && is_win_sep(text[1])) {
    size_t i = 2;
    for (int part = 0; part < 2; ++part) {
      while (i < text.size() && !is_win_sep(text[i])) ++i;
      if (part == 0 && i < text.size()) ++i;
    }
    return std::string(text.substr(0, i));
  }
  if (!text.empty() && is_win_sep(text[0])) return "\\";
  size_t i = 0;
  while (i < text.size() && !is_win_sep(text[i])) ++i;
  return std::string(text.substr(0, i));
}

// The file-system path of a Windows path text in this layout.
std::filesystem::path win_native(const AdvisorLayout& layout, std::string_view text) {
  if (layout.kind != AdvisorLayout::Kind::Fixture || !is_drive_text(text)) {
    return path_from_utf8(text);
  }
  std::filesystem::path p = layout.root / path_from_utf8(std::string(1, static_cast<char>(std::toupper(text[0]))));
  std::string_view rest = text.substr(2);
  while (!rest.empty()) {
    while (!rest.empty() && is_win_sep(rest[0])) rest.remove_prefix(1);
    size_t i = 0;
    while (i < rest.size() && !is_win_sep(rest[i])) ++i;
    if (i > 0) p /= path_from_utf8(rest.substr(0, i));
    rest.remove_prefix(i);
  }
  return p;
}

std::optional<std::string> unicode_env(const AdvisorLayout& layout, const char* name) {
  if (!layout.env) return std::nullopt;
  auto value = layout.env(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

struct LargeFileWalk {
  const AdvisorLayout& layout;
  bool windows;  // Windows path texts, else Linux paths
  uint64_t threshold;
  std::vector<std::string> exclusions;
  CandidateList& out;

  std::string join(std::string_view folder, std::string_view name) const {
    if (windows) return win_join(folder, name);
    std::string out_text(folder);
    if (out_text.empty() || out_text.back() != '/') out_text += '/';
    out_text += name;
    return out_text;
  }
  bool excluded(std::string_view folder) const {
    for (const std::string& ex : exclusions) {
      if (windows ? win_same_path(folder, ex) : paths_equal(path_from_utf8(folder), path_from_utf8(ex))) return true;
    }
    return false;
  }
  std::optional<std::string_view> last_component(std::string_view folder) const {
    if (windows) return win_last_component(folder);
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    if (folder.empty()) return std::nullopt;
    return folder.substr(folder.rfind('/') + 1);
  }
  std::filesystem::path native(std::string_view text) const {
    return windows ? win_native(layout, text) : path_from_utf8(text);
  }
};

// Lists large files below `folder`, open as `dir`, depth first, never through a link or onto
// another file system, at most LARGE_FILE_MAX_DEPTH levels down, skipping excluded and system
// folders; `root` is the folder the walk started from. Each folder is opened relative to the one
// holding it, which checks it on the way (a link or a mount fails the open): one call besides its
// listing, where a listing by path opened the folder and its parent again and checked every
// folder in it.
void find_large_files_in(const LargeFileWalk& walk, const std::string& root, const std::string& folder,
                         const platform::DirHandle& dir, uint32_t depth) {
  std::vector<std::string> folders;
  (void)platform::list_directory(dir, [&](const platform::DirEntry& e) {
    if (e.kind == platform::EntryKind::Folder) {
      folders.emplace_back(e.name);
    } else if (e.kind == platform::EntryKind::File && e.size >= walk.threshold) {
      std::string path = walk.join(folder, e.name);
      walk.out.add(make_item(walk.native(root), walk.native(path), std::string(e.name), e.size, false, false,
                             CleanupCategory::LargeFiles, e.modified));
    }
  });
  if (depth == LARGE_FILE_MAX_DEPTH) return;
  for (const std::string& name : folders) {
    std::string below = walk.join(folder, name);
    if (walk.excluded(below) || is_skipped_name(name)) continue;
    auto opened = platform::open_directory(&dir, name);
    if (opened) find_large_files_in(walk, root, below, *opened, depth + 1);
  }
}

// The same from the folder `root`, opened by its whole path.
void find_large_files(const LargeFileWalk& walk, const std::string& root) {
  if (walk.excluded(root)) return;
  if (auto name = walk.last_component(root); name && is_skipped_name(*name)) return;
  // The root itself must be a real folder, not a link to one, as every folder below it.
  auto status = platform::stat_path(walk.native(root), false);
  if (!status || status->kind != FsKind::Folder) return;
  auto opened = platform::open_directory(nullptr, utf8_from_path(walk.native(root)));
  if (opened) find_large_files_in(walk, root, root, *opened, 0);
}

// Steps 3 to 7: the folders below LOCALAPPDATA (`L`).
void scan_windows_user_folders(const AdvisorLayout& layout, const std::string& L,
                               CandidateList& out) {
  auto native = [&](std::string_view text) { return win_native(layout, text); };
  list_cleanup_children(native(win_join(L, "Temp")), CleanupCategory::UserTemp, out);
  list_cleanup_children(native(win_join(L, "Microsoft\\Windows\\INetCache")),
                        CleanupCategory::InternetCache, out);
  auto explorer = native(win_join(L, "Microsoft\\Windows\\Explorer"));
  for (const Entry& e : list_folder(explorer)) {
    if (!is_thumbnail_cache_name(bytes_as_text(e.name)) || e.size == 0) continue;
    out.add(make_item(explorer, platform::child_path(explorer, e.name), e.name, e.size, false, true,
                      CleanupCategory::ThumbnailCache, e.modified));
  }
  list_cleanup_children(native(win_join(L, "Microsoft\\Windows\\WER")),
                        CleanupCategory::ErrorReports, out);
  // App logs one level below each application folder. A link is not an application folder:
  // following it would offer files from outside the scanned area.
  auto base = native(L);
  for (const Entry& app : list_folder(base)) {
    if (app.kind != FsKind::Folder) continue;
    for (const Entry& e : list_folder(platform::child_path(base, app.name))) {
      if (!ascii_lower(bytes_as_text(e.name)).ends_with(".log") || e.size <= APP_LOG_MIN_SIZE) {
        continue;
      }
      out.add(make_item(base, platform::child_path(platform::child_path(base, app.name), e.name), e.name, e.size, false, false,
                        CleanupCategory::AppLogs, e.modified));
    }
  }
}

// Large files on C and on the profile's drive, outside the folders listed before.
void scan_windows_large_files(const AdvisorLayout& layout, uint64_t threshold,
                              CandidateList& out) {
  LargeFileWalk walk{layout, true, threshold, {"C:\\Windows\\Temp", "C:\\$Recycle.Bin"}, out};
  if (auto L = unicode_env(layout, "LOCALAPPDATA")) {
    for (const char* rel : {"Temp", "Microsoft\\Windows\\INetCache",
                            "Microsoft\\Windows\\Explorer", "Microsoft\\Windows\\WER"}) {
      walk.exclusions.push_back(win_join(*L, rel));
    }
  }
  std::vector<std::string> roots{"C:\\\\"};
  if (auto profile = unicode_env(layout, "USERPROFILE"); profile && !profile->empty()) {
    if (!upper_for_match(*profile).starts_with("C:")) {
      std::string second = win_first_component(*profile) + "\\\\";
      if (!win_same_path(second, roots[0])) roots.push_back(second);
    }
  }
  for (const std::string& root : roots) find_large_files(walk, root);
}

void scan_windows_shape(const AdvisorLayout& layout, uint64_t threshold, CandidateList& out) {
  list_cleanup_children(win_native(layout, "C:\\Windows\\Temp"), CleanupCategory::SystemTemp,
                        out);
  if (auto local = unicode_env(layout, "LOCALAPPDATA")) {
    scan_windows_user_folders(layout, *local, out);
  }
  auto bin = win_native(layout, "C:\\$Recycle.Bin");
  if (auto st = platform::stat_path(bin, true)) {
    if (uint64_t size = folder_size_skipping_links(bin); size != 0) {
      out.add({bin, std::string(RECYCLE_BIN_ITEM_NAME), size, true, false,
               CleanupCategory::RecycleBin, item_time(st->modified)});
    }
  }
  sort_by_category_then_size(out.items());
  if (threshold == 0) return;
  scan_windows_large_files(layout, threshold, out);
  sort_large_file_tail(out.items());
}

struct LinuxPlaces {
  std::filesystem::path home, cache, data, state;
  std::optional<std::filesystem::path> user_temp;
};

std::optional<std::filesystem::path> xdg_dir(const AdvisorLayout& layout, const char* var,
                                             const std::filesystem::path& home,
                                             const char* fallback) {
  // The base-directory rules ignore a relative value.
  if (auto v = layout.env ? layout.env(var) : std::nullopt; v && !v->empty() && (*v)[0] == '/') {
    return path_from_utf8(*v);
  }
  if (home.empty()) return std::nullopt;
  return home / fallback;
}

// The folders the XDG user-dirs file names (Documents, Downloads, …): "$HOME/…" or absolute
// values of its XDG_*_DIR lines.
std::vector<std::filesystem::path> xdg_user_dirs(const AdvisorLayout& layout,
                                                 const std::filesystem::path& home) {
  auto config = xdg_dir(layout, "XDG_CONFIG_HOME", home, ".config");
  if (!config) return {};
  std::ifstream in(*config / "user-dirs.dirs");
  std::vector<std::filesystem::path> out;
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (!line.starts_with("XDG_") || eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.starts_with("$HOME")) {
      if (home.empty()) continue;
      out.push_back(path_from_utf8(utf8_from_path(home) + value.substr(5)));
    } else if (value.starts_with("/")) {
      out.push_back(path_from_utf8(value));
    }
  }
  return out;
}

// $TMPDIR is a user temporary folder only when it is absolute, a real folder (not a link)
// and neither is nor holds the home folder or a user folder: its old entries are offered
// preselected, so a value pointing at the user's documents must never count.
bool is_safe_user_temp(const AdvisorLayout& layout, const std::filesystem::path& tmp,
                       const std::filesystem::path& home) {
  if (!tmp.is_absolute()) return false;
  auto st = platform::stat_path(tmp, false);
  if (!st || st->kind != FsKind::Folder) return false;
  std::error_code ec;
  auto real = [&ec](const std::filesystem::path& p) {
    auto r = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : r;
  };
  std::filesystem::path resolved = real(tmp);
  std::vector<std::filesystem::path> guarded = xdg_user_dirs(layout, home);
  if (!home.empty()) guarded.push_back(home);
  for (const auto& folder : guarded) {
    if (path_is_within(real(folder), resolved)) return false;
  }
  return true;
}

LinuxPlaces linux_places(const AdvisorLayout& layout) {
  LinuxPlaces p;
  if (auto home = layout.env ? layout.env("HOME") : std::nullopt; home && !home->empty()) {
    p.home = path_from_utf8(*home);
  }
  p.cache = xdg_dir(layout, "XDG_CACHE_HOME", p.home, ".cache").value_or("");
  p.data = xdg_dir(layout, "XDG_DATA_HOME", p.home, ".local/share").value_or("");
  p.state = xdg_dir(layout, "XDG_STATE_HOME", p.home, ".local/state").value_or("");
  if (auto tmp = layout.env ? layout.env("TMPDIR") : std::nullopt; tmp && !tmp->empty()) {
    std::filesystem::path t = path_from_utf8(*tmp);
    auto runtime = layout.env("XDG_RUNTIME_DIR");
    bool is_system = paths_equal(t, layout.root / "tmp") || paths_equal(t, layout.root / "var/tmp");
    bool is_runtime = runtime && !runtime->empty() && paths_equal(t, path_from_utf8(*runtime));
    if (!is_system && !is_runtime && is_safe_user_temp(layout, t, p.home)) p.user_temp = t;
  }
  return p;
}

// Browser cache folders below the cache home; each one is a candidate as a whole.
constexpr std::string_view BROWSER_CACHE_FOLDERS[] = {
    "google-chrome", "google-chrome-beta", "google-chrome-unstable", "chromium",
    "microsoft-edge", "microsoft-edge-beta", "microsoft-edge-dev", "BraveSoftware",
    "vivaldi", "opera", "mozilla/firefox", "librewolf", "epiphany", "falkon", "qutebrowser"};

void add_real_folder(const std::filesystem::path& folder, CleanupCategory category,
                     bool preselected, std::string name, CandidateList& out) {
  auto st = platform::stat_path(folder, false);
  if (!st || st->kind != FsKind::Folder) return;
  uint64_t size = folder_size_skipping_links(folder);
  if (size == 0) return;
  out.add({folder, std::move(name), size, true, preselected, category, item_time(st->modified)});
}

void scan_linux_temp_and_caches(const AdvisorLayout& layout, const LinuxPlaces& p,
                                CandidateList& out) {
  TempRules rules{layout.user_id, layout.now};
  list_cleanup_children(layout.root / "tmp", CleanupCategory::SystemTemp, out, &rules);
  list_cleanup_children(layout.root / "var/tmp", CleanupCategory::SystemTemp, out, &rules);
  if (p.user_temp) list_cleanup_children(*p.user_temp, CleanupCategory::UserTemp, out, &rules);
  if (p.cache.empty()) return;
  for (std::string_view rel : BROWSER_CACHE_FOLDERS) {
    std::filesystem::path folder = p.cache / path_from_utf8(rel);
    add_real_folder(folder, CleanupCategory::InternetCache, true, path_name(folder), out);
  }
  auto thumbnails = p.cache / "thumbnails";
  for (const Entry& size_dir : list_folder(thumbnails)) {
    if (size_dir.kind != FsKind::Folder) continue;
    for (const Entry& e : list_folder(platform::child_path(thumbnails, size_dir.name))) {
      if (e.kind != FsKind::File || e.size == 0) continue;
      out.add(make_item(thumbnails, platform::child_path(platform::child_path(thumbnails, size_dir.name), e.name), e.name, e.size, false, true,
                        CleanupCategory::ThumbnailCache, e.modified));
    }
  }
}

void scan_linux_reports_logs_bin(const AdvisorLayout& layout, const LinuxPlaces& p,
                                 CandidateList& out) {
  auto crash = layout.root / "var/crash";
  for (const Entry& e : list_folder(crash, ListOwners::Read)) {
    if (e.kind != FsKind::File || e.owner != layout.user_id || e.size == 0) continue;
    if (!std::string_view(e.name).ends_with(".crash")) continue;
    out.add(make_item(crash, platform::child_path(crash, e.name), e.name, e.size, false, true, CleanupCategory::ErrorReports,
                      e.modified));
  }
  for (const auto& base : {p.state, p.data, p.cache}) {
    if (base.empty()) continue;
    for (const Entry& app : list_folder(base)) {
      if (app.kind != FsKind::Folder) continue;
      for (const Entry& e : list_folder(platform::child_path(base, app.name))) {
        if (e.kind != FsKind::File || e.size <= APP_LOG_MIN_SIZE) continue;
        if (!ascii_lower(bytes_as_text(e.name)).ends_with(".log")) continue;
        out.add(make_item(base, platform::child_path(platform::child_path(base, app.name), e.name), e.name, e.size, false, false,
                          CleanupCategory::AppLogs, e.modified));
      }
    }
  }
  if (!p.data.empty()) {
    add_real_folder(p.data / "Trash", CleanupCategory::RecycleBin, false,
                    std::string(RECYCLE_BIN_ITEM_NAME), out);
  }
}

void scan_linux(const AdvisorLayout& layout, uint64_t threshold, CandidateList& out) {
  LinuxPlaces p = linux_places(layout);
  scan_linux_temp_and_caches(layout, p, out);
  scan_linux_reports_logs_bin(layout, p, out);
  sort_by_category_then_size(out.items());
  if (threshold == 0) return;

  const auto& root = layout.root;
  LargeFileWalk walk{layout, false, threshold, {}, out};
  for (const char* rel : {"tmp", "var/tmp", "var/crash", "proc", "sys", "dev", "run", "boot",
                          "usr", "snap"}) {
    walk.exclusions.push_back(utf8_from_path(root / rel));
  }
  if (p.user_temp) walk.exclusions.push_back(utf8_from_path(*p.user_temp));
  if (!p.cache.empty()) {
    for (std::string_view rel : BROWSER_CACHE_FOLDERS) {
      walk.exclusions.push_back(utf8_from_path(p.cache / path_from_utf8(rel)));
    }
    walk.exclusions.push_back(utf8_from_path(p.cache / "thumbnails"));
  }
  if (!p.data.empty()) walk.exclusions.push_back(utf8_from_path(p.data / "Trash"));

  find_large_files(walk, utf8_from_path(root));
  // The home folder on a file system of its own is the second root, as the profile's drive
  // is on Windows; on the root file system the first walk has covered it.
  auto root_st = platform::stat_path(root, true);
  auto home_st = p.home.empty() ? std::nullopt : std::optional(platform::stat_path(p.home, true));
  if (root_st && home_st && *home_st && (*home_st)->device != root_st->device) {
    find_large_files(walk, utf8_from_path(p.home));
  }
  sort_large_file_tail(out.items());
}

}  // namespace

bool is_thumbnail_cache_name(std::string_view name) {
  return name.size() > 10 && name.starts_with("thumbcache_") && name.ends_with(".db");
}

uint64_t folder_size_skipping_links(const std::filesystem::path& folder) {
  return measure_folder(folder).size;
}

std::vector<CleanupItem> advisor_scan(uint64_t threshold_bytes, const AdvisorLayout& layout) {
  CandidateList out;
  if (layout.kind == AdvisorLayout::Kind::Linux) {
    scan_linux(layout, threshold_bytes, out);
  } else {
    scan_windows_shape(layout, threshold_bytes, out);
  }
  return std::move(out.items());
}

std::vector<CleanupItem> advisor_scan(uint64_t threshold_bytes) {
  return advisor_scan(threshold_bytes, default_advisor_layout());
}

void advisor_scan_worker(Sender<std::vector<CleanupItem>> tx, uint64_t threshold_bytes,
                         const AdvisorLayout& layout) {
  tx.send(advisor_scan(threshold_bytes, layout));
}
