// Linux layer: removals limited to items known beforehand: the clean-up of a failed copy, which
// removes only what the copy made, and a move's removal of what it copied from its source.
#pragma once

#include <string>

#include "platform/copy_cleanup.h"
#include "platform/linux/entry_status.h"
#include "platform/linux/fd.h"
#include "platform/linux/item_stamp.h"

namespace platform {

// Which items a limited removal may take. Asked of each entry just before it would go.
class KnownItems {
 public:
  virtual ~KnownItems() = default;
  // Whether the entry `name` of the open folder `dir_fd`, found as `status` (never a mount
  // point), is an item the removal may take; `top` for the removal's top itself.
  virtual bool known(int dir_fd, const std::string& name, const EntryStatus& status, bool top) const = 0;
};

// The items one copy made, each checked by its stamp; the generation is read (an open) only of
// an item whose number and birth time already agree.
class MadeByCopy : public KnownItems {
 public:
  explicit MadeByCopy(const MadeItems<ItemStamp>& made) : m_made(made) {}
  bool known(int dir_fd, const std::string& name, const EntryStatus& status, bool top) const override;

 private:
  const MadeItems<ItemStamp>& m_made;
};

// Removes the entry `name` of the open folder `parent_fd`, the top of a failed copy, and what
// the copy made below it, as `remove_tree` removes (relative to open folders, never following a
// link nor entering a mount point, any depth). Each item is checked to be a known one just
// before it goes: an entry at `name` that is not the known top leaves everything in place, and
// an entry below it that is not known stays, with the folders holding it. `left` hears what
// stayed where and the removal's first error. Any thread.
void remove_known_items(int parent_fd, const std::string& name, const KnownItems& known, CopyLeftovers& left);

// Removes, as above, the known items below the open folder `dir` (whose entries `left` names
// below its `target()`); the folder itself stays. Whether everything below it went.
bool remove_known_contents(Fd dir, const KnownItems& known, CopyLeftovers& left);

}  // namespace platform
