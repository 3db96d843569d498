// The application-data folder that holds config.txt, favorites.txt and the snapshots.
#pragma once

#include <filesystem>

// "$APPDATA/Zorvilane" when APPDATA is set, else "$XDG_CONFIG_HOME/Zorvilane", else
// "~/.config/Zorvilane" (inside the current directory when none of them is known). Windows
// looks at APPDATA only: without it the folder is inside the current directory. Created with
// its parents on every call; a failure to create it is ignored. Any thread.
std::filesystem::path app_data_dir();
