// Linux layer: the clean-up of a failed copy, which removes only what the copy made.
#pragma once

#include <string>

#include "platform/copy_cleanup.h"
#include "platform/linux/folder_chain.h"

namespace platform {

// Removes the entry `name` of the open folder `parent_fd`, the top of a failed copy, and what
// the copy made below it, as `remove_tree` removes (relative to open folders, never following a
// link nor entering a mount point, any depth). Each item is checked to be one that `made` holds
// just before it goes: an entry at `name` other than `made.top()` leaves everything in place,
// and an entry below it that the copy did not make stays, with the folders holding it. `left`
// hears what stayed where and the removal's first error. Any thread.
void remove_made_items(int parent_fd, const std::string& name, const MadeItems<FileId>& made,
                       CopyLeftovers& left);

}  // namespace platform
