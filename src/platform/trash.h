// Moving items to the user's recycle bin (on Linux the freedesktop Trash).
#pragma once

#include <expected>
#include <filesystem>

#include "platform/file_system.h"

namespace platform {

// The folder that holds the user's own Trash folder: $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path default_trash_data_home();

// Moves `item` (a file, a link or a whole folder) into the Trash, with the record that lets a
// file manager restore it. An item on the file system of `data_home` goes to
// `data_home`/Trash; an item on another file system to its mount's own .Trash/$uid or
// .Trash-$uid, so nothing is ever copied. An existing trashed item of the same name is never
// replaced: the new one gets a free name. `item` is reached from `root` as
// platform/file_system.h says for a selected item, and moved from the folder so reached.
// Any thread.
// On Windows the shell's recycle bin of the item's volume takes it and `data_home` is not
// used (`default_trash_data_home` is empty there); an item the shell would delete for good
// instead (no recycle bin on its volume, too large for it) is refused with EPERM, a volume
// mounted on a folder with `mount_point_error()`. Under Wine a host link, which the shell would
// recycle by moving what it leads to, is refused with ELOOP, and so is a folder holding one
// (`win32::items_leading_elsewhere`); an item on another file system than the bin, which Wine's
// shell could only delete, with EXDEV; each with a note saying why. Where the shell deleted the
// item instead of recycling it, the error says so (`FsError::deleted_permanently`).
std::expected<void, FsError> move_to_trash(const std::filesystem::path& item,
                                           const std::filesystem::path& data_home,
                                           const std::filesystem::path& root = {});

}  // namespace platform
