// Linux layer: the open folder that holds a selected item, reached from the folder the user
// chose without following a link on the way.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/linux/fd.h"

namespace platform {

// The folder holding an item, open, and the item's own name in it.
struct ItemFolder {
  Fd fd;
  std::string name;
};

// Opens the folder that holds `item`. With `root` empty the item's folder is opened by its
// path, links on the way followed (an item the user named whole). Otherwise `item` must lie
// below `root` (EINVAL if not): `root` is opened as the user gave it, and each folder below it
// down to the item's own is opened without following a link or entering another mount
// (openat2 where the kernel has it, else one O_NOFOLLOW open per name); a link or a mount on
// the way is refused with `way_changed_error` naming it. The item itself is not looked at.
// Any thread.
std::expected<ItemFolder, FsError> open_item_folder(const std::filesystem::path& item,
                                                    const std::filesystem::path& root);

// `rename_no_replace` (platform/file_transfer.h) of the entry `from` of the open folder
// `from_dir` to the name `to` of `to_dir` (either may be AT_FDCWD with a path). Any thread.
std::expected<void, FsError> rename_no_replace_at(int from_dir, const char* from, int to_dir,
                                                  const char* to);

}  // namespace platform
