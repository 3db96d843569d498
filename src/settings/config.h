// The settings file config.txt: its record, its strict reader and ordered writer, and the
// read-change-write setters that the UI thread and the scheduler thread share.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/language.h"

// How often a scheduled folder is scanned; held as one byte, written by name.
enum class ScheduleInterval : uint8_t {
  Disabled = 0,  // never due by time; a scan on request still runs
  Hour1 = 1,
  Hours3 = 2,
  Hours6 = 3,
  Hours12 = 4,
  Hours24 = 5,
};

// "Disabled", "Hour1", "Hours3", "Hours6", "Hours12", "Hours24".
std::string_view schedule_interval_name(ScheduleInterval interval);
// The interval of an exact name (letter case included), or nothing.
std::optional<ScheduleInterval> schedule_interval_from_name(std::string_view name);

struct ScheduleEntry {
  uint64_t id = 0;  // Unix seconds when the entry was added
  std::string path;
  ScheduleInterval interval = ScheduleInterval::Hour1;
  bool notify = true;
  std::optional<uint64_t> last_scan_ts;  // Unix seconds of the last finished scheduled scan

  bool operator==(const ScheduleEntry&) const = default;
};

struct ScheduleConfig {
  std::vector<ScheduleEntry> entries;
  bool autostart = false;

  bool operator==(const ScheduleConfig&) const = default;
};

// The whole of config.txt. Default-constructed it is the default record.
struct UnifiedConfig {
  std::string theme = "dark";
  std::string lang = "en";
  ScheduleConfig schedule;
  uint64_t snapshot_file_threshold_mb = 10;
  uint64_t snap_prune_min_mb = 100;
  std::vector<std::string> snapshot_dirs;  // carried along unchanged by every rewrite

  bool operator==(const UnifiedConfig&) const = default;
};

// The record a config.txt text holds, or nothing when the text breaks any reading rule: not
// one JSON object, a byte-order mark, a NUL byte anywhere, trailing characters, a key of the
// record given twice, a wrong type, an integer out of range or with fraction or exponent, a
// missing required key of `schedule` or of an entry, an unknown interval name. A key the
// record does not know is skipped with its value, whatever the value holds.
std::optional<UnifiedConfig> parse_config(std::string_view text);

// The record as config.txt text: keys in record order, two-space indent, no final line break.
std::string serialize_config(const UnifiedConfig& config);

// `dir` joined with "config.txt".
std::filesystem::path config_path(const std::filesystem::path& dir);

// Reads config.txt from `dir` (the application-data folder when not given). Never fails: a
// missing, unreadable or malformed file gives the complete default record. Creates no file.
// Never waits for a writer: writes replace the file whole. Any thread.
UnifiedConfig load_config();
UnifiedConfig load_config(const std::filesystem::path& dir);

// Replaces config.txt with the record, through a temporary file, creating the settings folder
// first when it is gone. A file that exists but could not be read is first kept as
// config.txt.bak; when that fails nothing is written. The error names the file. Any thread;
// it may wait on a locked file, so never on the UI thread.
std::expected<void, std::string> save_config(const UnifiedConfig& config);
std::expected<void, std::string> save_config(const std::filesystem::path& dir,
                                             const UnifiedConfig& config);

// One read-change-write cycle of config.txt under the process-wide settings lock, so cycles
// of different threads never interleave and no change is lost. `change` runs under the lock
// and must not call the functions of this file. When there is no config.txt at all (its
// folder was removed meanwhile), the cycle starts from `held`, the settings the caller holds,
// when given, and from the default record otherwise; a file that exists is always re-read, so
// keys edited by hand are kept. Any thread.
std::expected<void, std::string> update_config(const std::filesystem::path& dir,
                                               const std::function<void(UnifiedConfig&)>& change,
                                               const std::optional<UnifiedConfig>& held = std::nullopt);

// As update_config, but with no config.txt at all it writes nothing: for a thread that holds
// only some of the settings and must not make a file of defaults for the rest.
std::expected<void, std::string> update_existing_config(const std::filesystem::path& dir,
                                                        const std::function<void(UnifiedConfig&)>& change);

// "light" or "dark", as the theme key holds it.
std::string_view theme_name(bool light);

// Puts `dir` first among the remembered snapshot folders unless it is one of them already;
// the oldest beyond 20 are forgotten.
void remember_snapshot_dir(std::vector<std::string>& dirs, const std::string& dir);

// The setters: each is one update_config cycle that replaces only its own keys; `held` as
// for update_config.
// theme "light" or "dark", and lang the language's code.
std::expected<void, std::string> save_ui_preferences(bool light, Language language);
std::expected<void, std::string> save_ui_preferences(const std::filesystem::path& dir, bool light,
                                                     Language language,
                                                     const std::optional<UnifiedConfig>& held = std::nullopt);
// snap_prune_min_mb.
std::expected<void, std::string> save_prune_threshold(uint64_t megabytes);
std::expected<void, std::string> save_prune_threshold(const std::filesystem::path& dir, uint64_t megabytes,
                                                      const std::optional<UnifiedConfig>& held = std::nullopt);
// snapshot_file_threshold_mb.
std::expected<void, std::string> save_snapshot_file_threshold(uint64_t megabytes);
std::expected<void, std::string> save_snapshot_file_threshold(
    const std::filesystem::path& dir, uint64_t megabytes, const std::optional<UnifiedConfig>& held = std::nullopt);
// schedule: the entries and the autostart flag.
std::expected<void, std::string> save_schedule(const ScheduleConfig& schedule);
std::expected<void, std::string> save_schedule(const std::filesystem::path& dir, const ScheduleConfig& schedule,
                                               const std::optional<UnifiedConfig>& held = std::nullopt);
