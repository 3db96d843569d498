// config.txt: strict reading, ordered writing and the locked read-change-write cycle.
#include "settings/config.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <mutex>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/file_system.h"
#include "settings/app_data.h"
#include "utils/atomic_file.h"
#include "utils/path_text.h"
#include "utils/strict_json.h"
#include "utils/utf8.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Serialises every rewrite of config.txt in this process: the UI thread and the scheduler
// thread both run read-change-write cycles on it.
std::mutex g_config_mutex;

constexpr std::array<std::string_view, 6> INTERVAL_NAMES = {"Disabled", "Hour1",   "Hours3",
                                                            "Hours6",   "Hours12", "Hours24"};

// Whether the reader takes the member `key` of the object at `where` ("" for the top level,
// "schedule.entries[]" for an entry): every other member is skipped with its value unread, so
// nothing inside it (a repeated key, a deep nesting) can fail the file.
bool known_member(std::string_view where, std::string_view key) {
  auto one_of = [&](std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  if (where.empty()) {
    return one_of({"theme", "lang", "schedule", "snapshot_file_threshold_mb", "snap_prune_min_mb", "snapshot_dirs"});
  }
  if (where == "schedule") return one_of({"entries", "autostart"});
  if (where == "schedule.entries[]") return one_of({"id", "path", "interval", "notify", "last_scan_ts"});
  // The interval's one-key object, and objects where the record has none, which fail anyway.
  return true;
}

std::optional<json> parse_config_json(std::string_view text) {
  // The library skips a UTF-8 byte-order mark silently; the file format does not allow one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  auto root = parse_strict_json(text, {.keep_member = &known_member});
  if (!root) return std::nullopt;
  return std::move(*root);
}

std::optional<uint64_t> as_u64(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  // A parsed "-0" arrives as a signed zero; every other signed value is negative.
  if (v.is_number_integer() && v.get<int64_t>() == 0) return 0;
  return std::nullopt;
}

// Runs `read` on the member `key` when the object has it; a missing key keeps the default.
template <class Read>
bool read_optional(const json& obj, std::string_view key, Read&& read) {
  auto it = obj.find(key);
  return it == obj.end() || read(*it);
}

template <class Read>
bool read_required(const json& obj, std::string_view key, Read&& read) {
  auto it = obj.find(key);
  return it != obj.end() && read(*it);
}

auto to_u64(uint64_t& out) {
  return [&out](const json& v) {
    auto n = as_u64(v);
    if (n) out = *n;
    return n.has_value();
  };
}

auto to_string(std::string& out) {
  return [&out](const json& v) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
  };
}

auto to_bool(bool& out) {
  return [&out](const json& v) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
  };
}

// The interval's name, or that name as the only key of an object whose value is null.
bool read_interval(const json& v, ScheduleInterval& out) {
  std::optional<ScheduleInterval> parsed;
  if (v.is_string()) {
    parsed = schedule_interval_from_name(v.get_ref<const std::string&>());
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    parsed = schedule_interval_from_name(v.begin().key());
  }
  if (parsed) out = *parsed;
  return parsed.has_value();
}

bool read_last_scan(const json& v, std::optional<uint64_t>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  auto n = as_u64(v);
  if (n) out = *n;
  return n.has_value();
}

bool read_entry(const json& v, ScheduleEntry& e) {
  return v.is_object() && read_required(v, "id", to_u64(e.id)) &&
         read_required(v, "path", to_string(e.path)) &&
         read_required(v, "interval", [&](const json& x) { return read_interval(x, e.interval); }) &&
         read_required(v, "notify", to_bool(e.notify)) &&
         read_optional(v, "last_scan_ts",
                       [&](const json& x) { return read_last_scan(x, e.last_scan_ts); });
}

bool read_entries(const json& v, std::vector<ScheduleEntry>& out) {
  if (!v.is_array()) return false;
  for (const json& item : v) {
    ScheduleEntry e;
    if (!read_entry(item, e)) return false;
    out.push_back(std::move(e));
  }
  return true;
}

bool read_schedule(const json& v, ScheduleConfig& s) {
  return v.is_object() &&
         read_required(v, "entries", [&](const json& x) { return read_entries(x, s.entries); }) &&
         read_required(v, "autostart", to_bool(s.autostart));
}

bool read_string_list(const json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return false;
  for (const json& item : v) {
    if (!item.is_string()) return false;
    out.push_back(item.get<std::string>());
  }
  return true;
}

// What reading config.txt found; `unreadable_file` is set when something is there that could
// not be taken as settings, so the next rewrite keeps it aside first.
struct ConfigRead {
  UnifiedConfig config;
  bool unreadable_file = false;
  bool missing = false;  // nothing at all is there
};

// `held` stands in for a file that does not exist at all; one that cannot be read or taken
// gives the default record.
ConfigRead read_config_file(const fs::path& dir, const std::optional<UnifiedConfig>& held = std::nullopt) {
  auto bytes = read_whole_file(config_path(dir));
  if (!bytes) {
    bool missing = bytes.error() == ReadFailure::Missing;
    return {missing && held ? *held : UnifiedConfig{}, !missing, missing};
  }
  if (!is_valid_utf8(*bytes)) return {UnifiedConfig{}, true};
  auto parsed = parse_config(*bytes);
  if (!parsed) return {UnifiedConfig{}, true};
  return {std::move(*parsed), false};
}

// The file the settings are written to: config.txt, or the file it links to, so that a link
// the user set up stays a link and its target gets the settings.
fs::path settings_file(const fs::path& path) {
  // Asked through the platform layer, which reaches a folder past the system's path limit.
  auto status = platform::stat_path(path, false);
  if (!status || status->kind != platform::FsKind::Link) return path;
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  return ec ? path : real;
}

// Caller holds g_config_mutex.
std::expected<void, std::string> write_config_file(const fs::path& dir, const UnifiedConfig& config,
                                                   bool keep_old_as_backup) {
  const fs::path path = settings_file(config_path(dir));
  if (keep_old_as_backup) {
    if (auto kept = set_aside_unreadable(path, "config.txt"); !kept) return std::unexpected(kept.error());
  }
  return write_app_data_file(path, serialize_config(config));
}

}  // namespace

std::string_view schedule_interval_name(ScheduleInterval interval) {
  return INTERVAL_NAMES[static_cast<uint8_t>(interval) % INTERVAL_NAMES.size()];
}

std::optional<ScheduleInterval> schedule_interval_from_name(std::string_view name) {
  for (size_t i = 0; i < INTERVAL_NAMES.size(); ++i) {
    if (INTERVAL_NAMES[i] == name) return static_cast<ScheduleInterval>(i);
  }
  return std::nullopt;
}

std::optional<UnifiedConfig> parse_config(std::string_view text) {
  auto root = parse_config_json(text);
  if (!root || !root->is_object()) return std::nullopt;
  const json& v = *root;
  UnifiedConfig c;
  bool ok = read_optional(v, "theme", to_string(c.theme)) &&
            read_optional(v, "lang", to_string(c.lang)) &&
            read_optional(v, "schedule", [&](const json& x) { return read_schedule(x, c.schedule); }) &&
            read_optional(v, "snapshot_file_threshold_mb", to_u64(c.snapshot_file_threshold_mb)) &&
            read_optional(v, "snap_prune_min_mb", to_u64(c.snap_prune_min_mb)) &&
            read_optional(v, "snapshot_dirs",
                          [&](const json& x) { return read_string_list(x, c.snapshot_dirs); });
  if (!ok) return std::nullopt;
  return c;
}

std::string serialize_config(const UnifiedConfig& config) {
  using ojson = nlohmann::ordered_json;
  ojson entries = ojson::array();
  for (const ScheduleEntry& e : config.schedule.entries) {
    ojson je = ojson::object();
    je["id"] = e.id;
    je["path"] = e.path;
    je["interval"] = std::string(schedule_interval_name(e.interval));
    je["notify"] = e.notify;
    je["last_scan_ts"] = e.last_scan_ts ? ojson(*e.last_scan_ts) : ojson(nullptr);
    entries.push_back(std::move(je));
  }
  ojson schedule = ojson::object();
  schedule["entries"] = std::move(entries);
  schedule["autostart"] = config.schedule.autostart;

  ojson root = ojson::object();
  root["theme"] = config.theme;
  root["lang"] = config.lang;
  root["schedule"] = std::move(schedule);
  root["snapshot_file_threshold_mb"] = config.snapshot_file_threshold_mb;
  root["snap_prune_min_mb"] = config.snap_prune_min_mb;
  root["snapshot_dirs"] = config.snapshot_dirs;
  // Text that is not valid UTF-8 (a path from a foreign file system) is written with U+FFFD
  // instead of making the whole file unwritable.
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

fs::path config_path(const fs::path& dir) { return dir / "config.txt"; }

UnifiedConfig load_config() { return load_config(app_data_dir()); }

UnifiedConfig load_config(const fs::path& dir) {
  // No lock: every write replaces the file whole by a rename, so a lone read sees the old or
  // the new content. The UI thread reads here, and must never wait behind a write that a
  // locked file keeps retrying.
  return read_config_file(dir).config;
}

std::expected<void, std::string> save_config(const UnifiedConfig& config) {
  return save_config(app_data_dir(), config);
}

std::expected<void, std::string> save_config(const fs::path& dir, const UnifiedConfig& config) {
  std::lock_guard lock(g_config_mutex);
  return write_config_file(dir, config, read_config_file(dir).unreadable_file);
}

std::expected<void, std::string> update_config(const fs::path& dir,
                                               const std::function<void(UnifiedConfig&)>& change,
                                               const std::optional<UnifiedConfig>& held) {
  std::lock_guard lock(g_config_mutex);
  ConfigRead current = read_config_file(dir, held);
  change(current.config);
  return write_config_file(dir, current.config, current.unreadable_file);
}

std::expected<void, std::string> update_existing_config(const fs::path& dir,
                                                        const std::function<void(UnifiedConfig&)>& change) {
  std::lock_guard lock(g_config_mutex);
  ConfigRead current = read_config_file(dir);
  if (current.missing) return {};
  change(current.config);
  return write_config_file(dir, current.config, current.unreadable_file);
}

std::expected<void, std::string> save_ui_preferences(bool light, Language language) {
  return save_ui_preferences(app_data_dir(), light, language);
}

std::string_view theme_name(bool light) { return light ? "light" : "dark"; }

void remember_snapshot_dir(std::vector<std::string>& dirs, const std::string& dir) {
  if (std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) return;
  dirs.insert(dirs.begin(), dir);
  if (dirs.size() > 20) dirs.resize(20);
}

std::expected<void, std::string> save_ui_preferences(const fs::path& dir, bool light, Language language,
                                                     const std::optional<UnifiedConfig>& held) {
  return update_config(
      dir,
      [&](UnifiedConfig& c) {
        c.theme = std::string(theme_name(light));
        c.lang = std::string(language_code(language));
      },
      held);
}

std::expected<void, std::string> save_prune_threshold(uint64_t megabytes) {
  return save_prune_threshold(app_data_dir(), megabytes);
}

std::expected<void, std::string> save_prune_threshold(const fs::path& dir, uint64_t megabytes,
                                                      const std::optional<UnifiedConfig>& held) {
  return update_config(dir, [&](UnifiedConfig& c) { c.snap_prune_min_mb = megabytes; }, held);
}

std::expected<void, std::string> save_snapshot_file_threshold(uint64_t megabytes) {
  return save_snapshot_file_threshold(app_data_dir(), megabytes);
}

std::expected<void, std::string> save_snapshot_file_threshold(const fs::path& dir, uint64_t megabytes,
                                                              const std::optional<UnifiedConfig>& held) {
  return update_config(dir, [&](UnifiedConfig& c) { c.snapshot_file_threshold_mb = megabytes; }, held);
}

std::expected<void, std::string> save_schedule(const ScheduleConfig& schedule) {
  return save_schedule(app_data_dir(), schedule);
}

std::expected<void, std::string> save_schedule(const fs::path& dir, const ScheduleConfig& schedule,
                                               const std::optional<UnifiedConfig>& held) {
  return update_config(dir, [&](UnifiedConfig& c) { c.schedule = schedule; }, held);
}
