// Windows layer: the clean-up of a failed copy, which removes only what the copy made.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>

#include "platform/copy_cleanup.h"

namespace platform::win32 {

// Tells, from an item open as a handle, whether it is the copy's own top (`top`) or any item
// the copy made.
using MadeCheck = std::function<bool(HANDLE item, bool top)>;

// Removes the failed copy at `target` and what it made below it, as `remove_tree` removes
// (through each item's own handle, links and junctions as themselves, mounted volumes never,
// any depth). The item at `target` must be the copy's top, or nothing is removed; an item below
// it that the copy did not make stays, with the folders holding it. `left` hears what stayed
// where and the removal's first error. Any thread.
void remove_made_items(const std::filesystem::path& target, const MadeCheck& made, CopyLeftovers& left);

}  // namespace platform::win32
