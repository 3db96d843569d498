// The application-data folder.
#include "settings/app_data.h"

#include <fmt/format.h>

#include "platform/file_system.h"
#include "platform/file_transfer.h"
#include "platform/platform.h"
#include "utils/atomic_file.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/text.h"

std::filesystem::path app_data_dir() {
  std::filesystem::path base;
  if (auto appdata = platform::get_env("APPDATA"); appdata && !appdata->empty()) {
    base = path_from_utf8(*appdata);
#ifndef _WIN32
  } else if (auto xdg = platform::get_env("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
    base = path_from_utf8(*xdg);
  } else if (auto home = platform::home_dir(); !home.empty()) {
    base = home / ".config";
#endif
  }
  std::filesystem::path dir = base / "Zorvilane";
  // Made through the platform layer, which reaches a folder past the system's path limit.
  (void)platform::create_folders(dir);
  return dir;
}

std::expected<void, std::string> write_app_data_file(const std::filesystem::path& file, std::string_view text) {
  if (auto made = platform::create_folders(file.parent_path()); !made) {
    // Why the folder could not be made says more than the write's "No such file or directory".
    return std::unexpected(
        fmt::format("Could not write {}: {}", isolate_path_names(display_path(file)), made.error().message()));
  }
  return write_file_atomic(file, text);
}

std::filesystem::path free_backup_name(const std::filesystem::path& file) {
  std::filesystem::path first = file;
  first += ".bak";
  std::filesystem::path name = first;
  // Anything of that name, a link included, takes it; a name that cannot be looked at is free.
  for (int n = 1; platform::stat_path(name, false).has_value(); ++n) {
    name = first;
    name += path_from_utf8("." + std::to_string(n));
  }
  return name;
}

std::expected<std::filesystem::path, std::string> set_aside_unreadable(const std::filesystem::path& file,
                                                                       std::string_view what) {
  std::filesystem::path backup = free_backup_name(file);
  // Never over a backup made meanwhile: an earlier kept original stays.
  if (auto moved = platform::rename_no_replace(file, backup); !moved) {
    return std::unexpected(fmt::format("Could not keep the unreadable {} as {}: {}", what,
                                       utf8_from_path(backup.filename()), moved.error().message()));
  }
  return backup;
}
