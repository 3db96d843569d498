// The way from the folder the user chose down to a selected item: the names an action on the
// item opens one by one without following a link, the same on every system.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// The way to `item` below `root`: the names of the folders below `root` that hold the item,
// from the top down (empty when the item lies straight in `root`), and the item's own name.
struct ItemWay {
  std::vector<std::filesystem::path> folders;
  std::filesystem::path name;
};

// `item` split against `root` by whole names, as written: nothing when `item` does not lie
// below `root`, or when a name on the way is "." or ".." (which would lead elsewhere than it
// reads). Trailing separators of either are ignored.
std::optional<ItemWay> item_way(const std::filesystem::path& root, const std::filesystem::path& item);

// The refusal of an item because the folder `folder` on the way to it is no longer the plain
// folder that was shown: a link or junction stands at its name now (`mount` false, ELOOP), or
// something is mounted there (`mount` true, `mount_point_error()`). The note names the folder
// and says that nothing was done.
FsError way_changed_error(const std::filesystem::path& folder, bool mount);

}  // namespace platform
