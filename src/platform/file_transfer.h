// Moving and copying the user's files without ever replacing an item that already exists.
#pragma once

#include <expected>
#include <filesystem>

#include "platform/file_system.h"

namespace platform {

// Renames `from` to `to` and fails with EEXIST when `to` exists, whatever its kind. Where the
// file system refuses the no-replace rename, a file is linked to its new name and then
// unlinked, and a folder is renamed after checking that the name is free. EXDEV when the two
// lie on different file systems. Any thread.
std::expected<void, FsError> rename_no_replace(const std::filesystem::path& from,
                                               const std::filesystem::path& to);

// Copies `source` (a file, a link as a link, or a folder with everything below it) to the new
// name `target`, which must not exist (EEXIST otherwise). Links inside are copied as links,
// never followed; a folder where another file system is mounted is not entered and fails the
// copy with EXDEV; fifos, sockets and devices fail it with ENOTSUP. Modes and modification
// times are kept. On any failure the partial target is removed again and the first error is
// returned; `source` is never changed. Any thread.
std::expected<void, FsError> copy_tree(const std::filesystem::path& source,
                                       const std::filesystem::path& target);

}  // namespace platform
