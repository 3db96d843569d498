// The application-data folder.
#include "settings/app_data.h"

#include <system_error>

#include "platform/platform.h"
#include "utils/path_text.h"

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
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}
